#include "behaviours.h"

#include "app/CameraControl.h"
#include "app/HoldRing.h"
#include "app/SoundControl.h"
#include "app/SystemControl.h"
#include "pond/PondControl.h"
#include "time/HourControl.h"
#include "time/LightControl.h"
#include "time/SeasonControl.h"
#include "time/StarControl.h"
#include "trees/CreateTree.h"

namespace wl {

void registerBehaviours(BehaviourRegistry& registry) {
    registry.add<SoundControl>();
    registry.add<SystemControl>();
    registry.add<HoldRing>();
    registry.add<CameraControl>();
    registry.add<CreateTree>();
    registry.add<HourControl>();
    registry.add<StarControl>();
    registry.add<LightControl>();
    registry.add<SeasonControl>();
    registry.add<PondControl>();
}

}  // namespace wl

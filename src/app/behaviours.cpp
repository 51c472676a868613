#include "behaviours.h"

#include "app/CameraControl.h"
#include "app/HoldRing.h"
#include "app/SoundControl.h"
#include "app/SystemControl.h"
#include "time/HourControl.h"
#include "time/LightControl.h"
#include "time/SeasonControl.h"
#include "time/StarControl.h"
#include "trees/CreateTree.h"

namespace wl {

void registerBehaviours(BehaviourRegistry& registry) {
    registry.add<SoundControl>("SoundControl");
    registry.add<SystemControl>("SystemControl");
    registry.add<HoldRing>("HoldRing");
    registry.add<CameraControl>("CameraControl");
    registry.add<CreateTree>("CreateTree");
    registry.add<HourControl>("HourControl");
    registry.add<StarControl>("StarControl");
    registry.add<LightControl>("LightControl");
    registry.add<SeasonControl>();
}

}  // namespace wl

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
#include "trees/AxControl.h"
#include "snow/SnowfallControl.h"
#include "snow/SnowpileControl.h"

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
    registry.add<AxControl>();
    registry.add<SnowfallControl>();
    registry.add<SnowpileControl>();
}

}  // namespace wl

#include "behaviours.h"

#include "animals/MushroomControl.h"
#include "animals/NutControl.h"
#include "app/CameraControl.h"
#include "app/HoldRing.h"
#include "app/SoundControl.h"
#include "app/SystemControl.h"
#include "time/HourControl.h"
#include "time/LightControl.h"
#include "time/SeasonControl.h"
#include "time/StarControl.h"
#include "trees/CreateTree.h"
#include "trees/LeafControl.h"
#include "monster/MonsterControl.h"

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
    registry.add<LeafControl>();
    registry.add<NutControl>();
    registry.add<MushroomControl>();
    registry.add<MonsterControl>();
}

}  // namespace wl

/*
 * Fills the registry it is handed with the toy's behaviour classes, one template call for each
 * class. main makes the registry, passes it through here, and then gives the same one to loadScene
 * and later to dumpScene.
 */
#include "behaviours.h"

#include "animals/KoalaControl.h"
#include "animals/MushroomControl.h"
#include "animals/NutControl.h"
#include "animals/OwlControl.h"
#include "animals/SlothControl.h"
#include "animals/SquirrelControl.h"
#include "app/CameraControl.h"
#include "app/GateControl.h"
#include "app/SceneryControl.h"
#include "app/SoundControl.h"
#include "app/SystemControl.h"
#include "pond/PondControl.h"
#include "time/HourControl.h"
#include "time/LightControl.h"
#include "time/SeasonControl.h"
#include "time/StarControl.h"
#include "trees/CreateAnimal.h"
#include "trees/CreateTree.h"
#include "trees/LeafControl.h"
#include "weather/CloudControl.h"
#include "weather/FlowerControl.h"
#include "weather/RainbowControl.h"
#include "trees/AxControl.h"
#include "snow/SnowfallControl.h"
#include "snow/SnowpileControl.h"
#include "snow/SnowballControl.h"
#include "monster/MonsterControl.h"

namespace wl {

// Has to run before loadScene, which takes the filled registry. The classes are template
// arguments, so a new behaviour needs both its header among the includes and its own add line
// here.
void registerBehaviours(BehaviourRegistry& registry) {
    registry.add<SoundControl>();
    registry.add<SystemControl>();
    registry.add<GateControl>();
    registry.add<CameraControl>();
    registry.add<CreateTree>();
    registry.add<HourControl>();
    registry.add<StarControl>();
    registry.add<LightControl>();
    registry.add<SeasonControl>();
    registry.add<LeafControl>();
    registry.add<NutControl>();
    registry.add<MushroomControl>();
    registry.add<CloudControl>();
    registry.add<FlowerControl>();
    registry.add<RainbowControl>();
    registry.add<AxControl>();
    registry.add<SnowfallControl>();
    registry.add<SnowpileControl>();
    registry.add<PondControl>();
    registry.add<CreateAnimal>();
    registry.add<KoalaControl>();
    registry.add<SlothControl>();
    registry.add<SquirrelControl>();
    registry.add<OwlControl>();
    // MonsterControl also looks for this class by name among a caught ball's behaviours and
    // disables it, so that the ball's own dragging and rolling don't compete with the tongue.
    registry.add<SnowballControl>();
    registry.add<MonsterControl>();
    registry.add<SceneryControl>();
}

}  // namespace wl

#include "SeasonControl.h"

namespace wl {

std::string SeasonControl::season = "summer";

}  // namespace wl

#pragma once

#include "data/DataGame.h"
#include "server/match/MatchWorld.h"

namespace RedzoneMatch {

// The match view of the game's tables: every item, class and creature table
// and the city grids of every map group.
WorldPtr WorldFromData(const Data::DataGame& data);

}  // namespace RedzoneMatch

#pragma once

// The whole shared game model.

#include "model/Enums.h"
#include "model/Inventory.h"
#include "model/Item.h"
#include "model/Player.h"
#include "model/Point.h"
#include "model/Protocol.h"
#include "model/Records.h"
#include "model/Zone.h"

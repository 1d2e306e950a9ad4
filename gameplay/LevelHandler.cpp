/*
 * Registers the LevelHandler component, whose data and reflection live in its header.
 */
#include "gameplay/LevelHandler.h"

HC_REGISTER_COMPONENT(LevelHandler);

/*
 * Only registers the type with the engine; no code runs here.
 */
#include "world/ObjectSpawner.h"

HC_REGISTER_COMPONENT(ObjectSpawner);

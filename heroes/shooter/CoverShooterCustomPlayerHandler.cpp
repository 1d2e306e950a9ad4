#include "heroes/shooter/CoverShooterCustomPlayerHandler.h"

HC_REGISTER_COMPONENT(CoverShooterCustomPlayerHandler);

void CoverShooterCustomPlayerHandler::EnableCoverShooterPlayer() {}

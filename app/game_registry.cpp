// Registers the game's component types with the engine (filled by the game folders).

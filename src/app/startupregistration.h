#pragma once

// The steps of start-up that other parts of the system contribute.

// The node catalogue and every executor, once per process.
void registerStartupServices();

// After the database set-up: arms every enabled flow (once the trigger
// coordinator is part of the application).
void armFlowsOnLaunch();

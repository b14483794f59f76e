#pragma once

// The steps of start-up that other parts of the system contribute.

class TriggerCoordinator;

// The node catalogue and every executor, once per process; outside a test run
// also the AI providers and the notification delegate.
void registerStartupServices(bool testRun);

// After the database set-up: arms every enabled flow.
void armFlowsOnLaunch(TriggerCoordinator& coordinator);

#pragma once

// The runner's exit statuses; --help says what each means.
enum RunnerExitStatus : int {
    exitRan = 0,
    exitFailed = 1,
    exitBadInput = 2,
    exitControllerSilent = 3,
    exitWriteNotConfirmed = 4,
};

// One run of the simulator: the program-wide state and the six phases.
#pragma once

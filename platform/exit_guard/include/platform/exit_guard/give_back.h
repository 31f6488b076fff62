// What the ports and the output files give back when the process ends or
// stops without unwinding (a signal, exit() from anywhere, a display that
// went away), registered by each of them for itself: the exit guard runs
// what is registered and knows none of them. A new port registers here and
// never edits the guard.
//
// Every action is called from signal handlers and at exit, so it must be
// async-signal-safe and do nothing when it has nothing to give back.
// Registering is for ordinary code, never for a signal handler; an action
// registered twice in one list is kept once. Each list holds a handful.
#pragma once

namespace platform::exit_guard {

using Action = void (*)();

// Given back on every way out that unwinds nothing, and before the process
// stops (Ctrl-Z): the terminal's mode and picture, the output files not yet
// committed. Called in the reverse order of their registering (the last
// taken is given back first).
void AddGiveBack(Action give_back);

// Ended with a run that is cut short (an ending signal, a crash, its
// display gone), before the give-backs: what must not outlive such a run
// (the window that keeps its last picture). Not at the run's own exit, nor
// when it stops.
void AddOnCutShort(Action on_cut_short);

// Taken again when the process goes on after a stop (SIGCONT, or a stop
// that was discarded), in the order of their registering.
void AddTakeAgain(Action take_again);

// Told that the terminal's size changed (SIGWINCH).
void AddOnResize(Action on_resize);

// Runs every give-back. Async-signal-safe.
void GiveEverythingBack();

// The run is cut short: the actions registered for that, then every
// give-back. Async-signal-safe.
void CutShort();

}  // namespace platform::exit_guard

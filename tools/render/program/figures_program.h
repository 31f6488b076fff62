// The build of the renderer that draws no figure hands a run that asks for
// one over to the build that does (diffraction-render-figures), so that a
// plain render never loads the figures' libraries.
#pragma once

namespace tools::render {

// Whether this build draws figures itself.
#ifdef DIFFRACTION_NO_FIGURES
inline constexpr bool kDrawsFigures = false;
#else
inline constexpr bool kDrawsFigures = true;
#endif

// Replaces this process by the figures' program with the same arguments,
// before anything is computed or written. Returns only when that program
// cannot be started: 2, with one line on standard error naming it.
int HandOverToFiguresProgram(char** argv);

}  // namespace tools::render

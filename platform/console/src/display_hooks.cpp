/*
 * Keeps one set of display callbacks for the whole process, replaced as a whole; a callback that
 * is null is skipped.
 */
#include "platform/console/display_hooks.h"

namespace platform {
namespace {

DisplayHooks g_hooks;

}  // namespace

void SetDisplayHooks(const DisplayHooks& hooks) {
  g_hooks = hooks;
}

void PresentFramebufferThroughHook() {
  if (g_hooks.present_framebuffer != nullptr) g_hooks.present_framebuffer();
}

void PrepareConsoleTextThroughHook() {
  if (g_hooks.prepare_console_text != nullptr) g_hooks.prepare_console_text();
}

}  // namespace platform

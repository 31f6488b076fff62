// The web page's canvas as the display of the graphics framebuffer
// (web/diffraction-page.js is the other side).
#pragma once

namespace platform {

// Adds the page's canvas to the displays the graphics library detects.
void UsePageDisplay();

}  // namespace platform

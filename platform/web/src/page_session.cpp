// What the run takes from the page: its key presses as the keyboard's only
// key source and its console area as the console's output. The page has no
// terminal and no signals; a new run is a new instance of the program.
#include "platform/web/page_session.h"

#include <memory>

#include "page_bridge.h"
#include "page_keys.h"
#include "platform/console/console.h"
#include "platform/console/key_source.h"

namespace platform {

class PageSession::Keys final : public KeySource {
 public:
  // The page wakes the run at every key press, so a wait lasts until one
  // arrives however short the keyboard's budget: the keyboard's timeout is
  // for sources polled side by side, and the page is the only one. Waiting
  // costs the page nothing while it waits.
  //
  // Without a wait, the browser still gets a moment first: key presses made
  // while the run computed are in the browser's queue until it does (a
  // Ctrl-Break pressed during the field must win over the stop that follows).
  void Pump(int timeout_ms) override {
    if (timeout_ms <= 0) {
      web::LetBrowserIn();
      Deliver();
      return;
    }
    if (!Deliver()) {
      web::WaitForKey();
      Deliver();
    }
  }
  bool Exhausted() const override { return false; }

 private:
  // Pushes the key presses the page has taken in, as many as the queue has
  // room for (the rest wait in the page, none is dropped); false when there
  // was none.
  static bool Deliver() {
    bool any = false;
    web::RawKey raw;
    while (KeyQueueRoom() > 0 && web::TakeKey(raw)) {
      any = true;
      const web::KeyMeaning meaning = web::MeaningOf({.key = raw.key,
                                                      .code = raw.code,
                                                      .shift = raw.shift,
                                                      .ctrl = raw.ctrl,
                                                      .alt = raw.alt,
                                                      .alt_graph = raw.alt_graph});
      if (meaning.is_break) {
        RaiseBreak();
      } else if (meaning.key) {
        PushKey(*meaning.key);
      }
    }
    return any;
  }
};

class PageSession::Console final : public ConsoleOutput {
 public:
  void Write(std::string_view bytes) override { web::WriteConsole(bytes); }
  ConsoleOutput* previous = nullptr;
};

PageSession::PageSession()
    : keys_(std::make_unique<Keys>()), console_(std::make_unique<Console>()) {
  console_->previous = SetConsoleOutput(console_.get());
  AttachKeySource(*keys_);
}

PageSession::~PageSession() {
  DetachKeySource(*keys_);
  SetConsoleOutput(console_->previous);
}

}  // namespace platform

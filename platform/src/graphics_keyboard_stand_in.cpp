// Stand-in for the keyboard's key source registration, compiled only while
// the keyboard itself is not in the tree.
#include "platform/key_source.h"

namespace platform {

void AttachKeySource(KeySource&) {}
void DetachKeySource(KeySource&) {}
void PushKey(PcKey) {}
void RaiseBreak() {}

}  // namespace platform

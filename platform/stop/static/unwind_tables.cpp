// Linked into every program built statically (diffraction_add_program
// STATIC), with the linker told to build the sorted table of the unwind
// entries (--eh-frame-hdr) and to send the start-up's registration of the
// program's unwind entries here (--wrap).
//
// A stop leaves the run as a C++ exception. In a static program the start-up
// code registers the program's unwind entries as one unsorted list, and the
// first exception thrown sorts all of them (about 11,000 entries, some
// milliseconds: more than a whole run). Left unregistered, the unwinder looks
// the entries up in the table the linker sorted, through the program
// headers, as it does in a program linked dynamically.

extern "C" {

// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the
// names the linker's --wrap gives the start-up code's calls.
void __wrap___register_frame_info(const void* /*begin*/, void* /*object*/) {}

void* __wrap___deregister_frame_info(const void* /*begin*/) {
  return nullptr;
}
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

}  // extern "C"

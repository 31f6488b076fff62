# Fails when the program PROGRAM links the compiler's own CPU detection
# (libgcc's __cpu_indicator_init, pulled in by __builtin_cpu_supports): it
# runs as a constructor in every process and asks the CPU about a dozen
# questions the C library has answered already, each one a trap to the
# hypervisor on a virtual machine. Run by CTest with cmake -P.
execute_process(COMMAND nm "${PROGRAM}" OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm ${PROGRAM} failed")
endif()
if(symbols MATCHES "__cpu_indicator_init")
  message(FATAL_ERROR "${PROGRAM} runs the compiler's CPU detection at start (__cpu_indicator_init)")
endif()

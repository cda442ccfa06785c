# Each program in PROGRAMS must load no SDL library, directly or through
# another library.
#   cmake "-DPROGRAMS=<a>;<b>" -P without_sdl.cmake
set(failures "")
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND ldd ${program} RESULT_VARIABLE result
    OUTPUT_VARIABLE libs ERROR_VARIABLE libs)
  if(NOT result EQUAL 0)
    string(APPEND failures "${program}: ldd failed: ${libs}\n")
  elseif(libs MATCHES "[Ss][Dd][Ll]")
    string(APPEND failures "${program} loads SDL:\n${libs}\n")
  elseif(NOT libs MATCHES "libc\\.so")
    string(APPEND failures "${program}: ldd did not list the C library:\n${libs}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "no SDL in: ${PROGRAMS}")

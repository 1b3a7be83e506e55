# Runs the configure-time check on each case in a cmake of its own (a refusal ends that cmake) and
# compares the outcome. A default build sets no origin, so the first cases are what it would get.
set(cases
  # option   origin                                  accepted
  "OFF|                                               |yes"
  "ON |                                               |no"
  "ON |https://api.teroa.example                      |no"
  "ON |http://localhost:4580                          |no"
  "ON |http://127.0.0.1.attacker.example:4580         |no"
  "ON |http://127.0.0.1:4580/api                      |no"
  "ON |http://10.0.0.5:4580                           |no"
  "ON |http://127.0.0.1:4580                          |yes"
  "OFF|https://api.teroa.example                      |yes")
set(failures 0)
foreach(row IN LISTS cases)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 option)
  list(GET fields 1 origin)
  list(GET fields 2 expected)
  string(STRIP "${option}" option)
  string(STRIP "${origin}" origin)
  string(STRIP "${expected}" expected)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -DTEROA_SAMPLE_SIGNIN=${option} "-DTEROA_SERVICE_ORIGIN=${origin}" -P "${CHECK}"
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
  if(status EQUAL 0)
    set(accepted yes)
  else()
    set(accepted no)
    if(NOT errors MATCHES "TEROA_SAMPLE_SIGNIN needs TEROA_SERVICE_ORIGIN")
      message(SEND_ERROR "${option} \"${origin}\": refused without its reason: ${errors}")
      math(EXPR failures "${failures} + 1")
    endif()
  endif()
  if(NOT accepted STREQUAL expected)
    message(SEND_ERROR "${option} \"${origin}\": accepted ${accepted}, expected ${expected}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) failed")
endif()

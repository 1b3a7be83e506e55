# The sample sign-in (src/sample_signin) answers for Google's pages, so only a program whose pages
# talk to a service on this machine may carry it; a program built for the real service never does.
# Also run as a script by its test: cmake -DTEROA_SAMPLE_SIGNIN=ON -DTEROA_SERVICE_ORIGIN=... -P
function(teroa_check_sample_signin)
  if(NOT TEROA_SAMPLE_SIGNIN)
    return()
  endif()
  if(NOT TEROA_SERVICE_ORIGIN MATCHES "^http://127\\.0\\.0\\.1:[0-9]+$")
    message(FATAL_ERROR "TEROA_SAMPLE_SIGNIN needs TEROA_SERVICE_ORIGIN to be a service on this "
      "machine (http://127.0.0.1:<port>), not \"${TEROA_SERVICE_ORIGIN}\"")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  teroa_check_sample_signin()
endif()

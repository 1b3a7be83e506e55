# npm ci in WEB, unless its node_modules was installed from the lock file as it stands. Every build
# folder of one source tree shares web/node_modules, and npm ci empties it first: a second build
# folder (a release build, the try script's own) must not pull it from under the tests and builds
# of the first while they run.
#   cmake -DNPM=npm -DWEB=dir -P NpmCi.cmake
set(installed "${WEB}/node_modules/.package-lock.json")
if(EXISTS "${installed}" AND NOT "${WEB}/package-lock.json" IS_NEWER_THAN "${installed}"
   AND NOT "${WEB}/package.json" IS_NEWER_THAN "${installed}")
  message(STATUS "web/node_modules is installed from the current lock file")
  return()
endif()
execute_process(COMMAND "${NPM}" ci --no-audit --no-fund WORKING_DIRECTORY "${WEB}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "npm ci in ${WEB} failed (${status})")
endif()

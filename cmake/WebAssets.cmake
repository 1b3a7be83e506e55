# The embedded asset table: a web root packed by tools/embed_web_assets into a table file that an
# assembler file places into read-only data (.incbin), so the program links it as one object.
enable_language(ASM)

# teroa_asset_table(TARGET ROOT dir SYMBOL name [QUALITY n] [DEPENDS files...] [SOURCES files...]):
# a static library holding the packed root between the symbols <name>_begin and <name>_end.
function(teroa_asset_table target)
  cmake_parse_arguments(ARG "" "ROOT;SYMBOL;QUALITY" "DEPENDS;SOURCES" ${ARGN})
  if(NOT ARG_QUALITY)
    set(ARG_QUALITY 11)
  endif()
  set(table "${CMAKE_CURRENT_BINARY_DIR}/${target}.bin")
  set(assembler "${CMAKE_CURRENT_BINARY_DIR}/${target}.S")
  add_custom_command(
    OUTPUT "${table}" "${assembler}"
    COMMAND embed_web_assets "${ARG_ROOT}" "${table}" "${assembler}" "${ARG_SYMBOL}" "${ARG_QUALITY}"
    DEPENDS embed_web_assets ${ARG_DEPENDS}
    COMMENT "Packing ${ARG_ROOT} into the asset table ${ARG_SYMBOL}"
    VERBATIM)
  # The assembler file does not name the table as a dependency; .incbin reads it.
  set_source_files_properties("${assembler}" PROPERTIES OBJECT_DEPENDS "${table}")
  add_library(${target} STATIC "${assembler}" ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  if(ARG_SOURCES)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${TEROA_WARNINGS}>)
  endif()
endfunction()

# teroa_web_assets: the pages built by npm from web/ (TEROA_WITH_WEB), or else one placeholder page.
function(teroa_web_asset_table)
  set(accessor "${PROJECT_SOURCE_DIR}/src/config/web_assets/linked_web_assets.cpp")
  if(NOT TEROA_WITH_WEB)
    set(root "${PROJECT_SOURCE_DIR}/tools/placeholder-web")
    file(GLOB_RECURSE placeholder CONFIGURE_DEPENDS "${root}/*")
    teroa_asset_table(teroa_web_assets ROOT "${root}" SYMBOL teroa_web_assets QUALITY 5
      DEPENDS ${placeholder} SOURCES "${accessor}")
    return()
  endif()

  find_program(NPM npm REQUIRED)
  set(web "${PROJECT_SOURCE_DIR}/web")
  set(export "${CMAKE_BINARY_DIR}/web-export")
  set(installed "${CMAKE_BINARY_DIR}/web-npm-ci.stamp")
  set(built "${CMAKE_BINARY_DIR}/web-build.stamp")
  # Rewritten only when a setting changes, so that a change rebuilds the pages.
  set(settings "${CMAKE_BINARY_DIR}/web-build-settings.txt")
  file(CONFIGURE OUTPUT "${settings}" CONTENT "${TEROA_SERVICE_ORIGIN}\n${TEROA_REALTIME_URL}\n")
  file(GLOB_RECURSE web_sources CONFIGURE_DEPENDS
    "${web}/pages/*" "${web}/src/*" "${web}/public/*")
  add_custom_command(
    OUTPUT "${installed}"
    COMMAND "${CMAKE_COMMAND}" "-DNPM=${NPM}" "-DWEB=${web}" -P "${PROJECT_SOURCE_DIR}/cmake/NpmCi.cmake"
    COMMAND "${CMAKE_COMMAND}" -E touch "${installed}"
    DEPENDS "${web}/package.json" "${web}/package-lock.json" "${PROJECT_SOURCE_DIR}/cmake/NpmCi.cmake"
    WORKING_DIRECTORY "${web}"
    COMMENT "npm ci in web/"
    VERBATIM)
  add_custom_command(
    OUTPUT "${built}"
    COMMAND "${CMAKE_COMMAND}" -E env "NEXT_PUBLIC_TEROA_API_BASE_URL=${TEROA_SERVICE_ORIGIN}"
      "NEXT_PUBLIC_TEROA_REALTIME_URL=${TEROA_REALTIME_URL}"
      "${NPM}" run build -- --outDir "${export}" --emptyOutDir --logLevel warn
    COMMAND "${CMAKE_COMMAND}" -E touch "${built}"
    DEPENDS "${installed}" ${web_sources} "${web}/vite.config.ts" "${web}/tsconfig.json"
      "${web}/tools/page-sizes.ts" "${settings}"
      "${web}/tsconfig.node.json"
    WORKING_DIRECTORY "${web}"
    COMMENT "npm run build in web/"
    VERBATIM)
  teroa_asset_table(teroa_web_assets ROOT "${export}" SYMBOL teroa_web_assets
    DEPENDS "${built}" SOURCES "${accessor}")
endfunction()

# Links the web assets into the program and prints its size after every build.
function(teroa_link_web_assets target)
  target_link_libraries(${target} PRIVATE teroa_web_assets)
  add_custom_target(${target}_size ALL
    COMMAND "${CMAKE_COMMAND}" -DFILE=$<TARGET_FILE:${target}> -P "${PROJECT_SOURCE_DIR}/cmake/PrintSize.cmake"
    DEPENDS ${target}
    VERBATIM)
endfunction()

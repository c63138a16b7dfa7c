# How a kernel is declared. `vellam_engine_common` declares the shared code once;
# `vellam_engine_module` declares one kernel living in src/<name>/:
#
#   vellam_engine_module(<name>
#     SOURCES <files>            the kernel's library `vellam_<name>`
#     TESTS <files>              GoogleTest sources; CTest names them engine.<name>.*
#     [TESTKIT <files>]          helpers shared by tests, benchmark and CLI (`vellam_<name>_testkit`)
#     [CLI <file>]               developer command line `<name>_cli`
#     [BENCH <file>]             Google Benchmark `engine_<name>_bench` (never a test)
#     [FUZZ <file>]              libFuzzer target `engine_<name>_fuzz`, built on request with clang
#     [WASM_BINDINGS <file>      embind bindings: builds the WebAssembly module `<name>`
#      WASM_EXPORT_NAME <name>]  the module's factory function
#     [NODE_TESTS <files>]       Node scripts run as tests engine.<name>.<script name>, given the
#                                Node build of the module and the CLI
#     [NODE_BENCH <file>]        Node script behind `engine_<name>_bench_compare`, given the Node
#                                build, the CLI and the native benchmark)
#
# Paths are relative to src/<name>/; the WebAssembly types are src/<name>/wasm/<name>.d.mts.
# Sources include each other as "common/…" and "<name>/…".
#
# WebAssembly: every source is compiled once with em++ (-O3 and 128-bit SIMD, which Chromium, the
# desktop's WebKitGTK and Node all run) and linked twice: an ES module for the page (web and
# worker) into ${VELLAM_ENGINE_WASM_WEB_DIR} with its types beside it, and CommonJS for Node-side
# checks into ${VELLAM_ENGINE_WASM_NODE_DIR}. The page build depends on
# ${VELLAM_ENGINE_WASM_WEB_OUTPUTS} and on the target `engine_wasm`.

set(VELLAM_ENGINE_SRC ${CMAKE_CURRENT_LIST_DIR}/../src)
cmake_path(NORMAL_PATH VELLAM_ENGINE_SRC)
set(VELLAM_ENGINE_WASM_WEB_DIR ${CMAKE_BINARY_DIR}/engine/wasm-web CACHE INTERNAL "WebAssembly modules for the page")
set(VELLAM_ENGINE_WASM_NODE_DIR ${CMAKE_BINARY_DIR}/engine/wasm-node)
set(VELLAM_ENGINE_WASM_OBJ_DIR ${CMAKE_BINARY_DIR}/engine/wasm-obj)
# Filled by the module declarations of this configure run.
set(VELLAM_ENGINE_WASM_WEB_OUTPUTS "" CACHE INTERNAL "Files the page imports from the engine")

find_package(nlohmann_json REQUIRED)
find_package(benchmark QUIET)
find_program(VELLAM_CLANGXX NAMES clang++ clang++-14)
find_program(VELLAM_NODE node)
find_program(VELLAM_EMXX em++)

if(VELLAM_EMXX)
  # Only the header-only JSON library joins the WebAssembly include path (not all of /usr/include).
  find_path(VELLAM_NLOHMANN_INCLUDE nlohmann/json.hpp REQUIRED)
  set(VELLAM_WASM_INCLUDE ${CMAKE_BINARY_DIR}/engine/wasm-include)
  file(COPY ${VELLAM_NLOHMANN_INCLUDE}/nlohmann DESTINATION ${VELLAM_WASM_INCLUDE})
  # Emscripten's JS optimiser needs Debian's node modules.
  set(VELLAM_EM_ENV ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
  add_custom_target(engine_wasm)
  set(VELLAM_WASM_CXXFLAGS -O3 -msimd128)
endif()

# One em++ object per source under ${VELLAM_ENGINE_WASM_OBJ_DIR}, keeping its path below src/.
function(_vellam_wasm_objects out)
  set(objects)
  foreach(source ${ARGN})
    cmake_path(RELATIVE_PATH source BASE_DIRECTORY ${VELLAM_ENGINE_SRC} OUTPUT_VARIABLE relative)
    cmake_path(REPLACE_EXTENSION relative LAST_ONLY .o)
    set(object ${VELLAM_ENGINE_WASM_OBJ_DIR}/${relative})
    cmake_path(GET object PARENT_PATH objectDir)
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${objectDir}
      COMMAND ${VELLAM_EM_ENV} ${VELLAM_EMXX} -std=c++20 ${VELLAM_WASM_CXXFLAGS} -I${VELLAM_ENGINE_SRC}
        -isystem ${VELLAM_WASM_INCLUDE} -MD -MF ${object}.d -c ${source} -o ${object}
      DEPENDS ${source}
      DEPFILE ${object}.d
      COMMENT "em++ ${relative}"
      VERBATIM)
    list(APPEND objects ${object})
  endforeach()
  set(${out} ${objects} PARENT_SCOPE)
endfunction()

function(_vellam_engine_tests name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;LINK")
  add_executable(engine_${name}_tests ${ARG_SOURCES})
  target_link_libraries(engine_${name}_tests PRIVATE ${ARG_LINK} GTest::gtest_main vellam_warnings)
  gtest_discover_tests(engine_${name}_tests TEST_PREFIX "engine.${name}." DISCOVERY_TIMEOUT 60)
endfunction()

# The shared code in src/common/: library `vellam_engine_common`, tests engine.common.*.
function(vellam_engine_common)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "" "SOURCES;TESTS")
  set(dir ${VELLAM_ENGINE_SRC}/common)
  list(TRANSFORM ARG_SOURCES PREPEND ${dir}/)
  list(TRANSFORM ARG_TESTS PREPEND ${dir}/)

  add_library(vellam_engine_common STATIC ${ARG_SOURCES})
  target_include_directories(vellam_engine_common PUBLIC ${VELLAM_ENGINE_SRC})
  target_link_libraries(vellam_engine_common PUBLIC nlohmann_json::nlohmann_json PRIVATE vellam_warnings)
  _vellam_engine_tests(common SOURCES ${ARG_TESTS} LINK vellam_engine_common)

  set(VELLAM_ENGINE_COMMON_SOURCES ${ARG_SOURCES} PARENT_SCOPE)
  if(VELLAM_EMXX)
    _vellam_wasm_objects(objects ${ARG_SOURCES})
    set(VELLAM_ENGINE_COMMON_WASM_OBJECTS ${objects} PARENT_SCOPE)
  endif()
endfunction()

function(vellam_engine_module name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG ""
    "CLI;BENCH;FUZZ;WASM_BINDINGS;WASM_EXPORT_NAME;NODE_BENCH"
    "SOURCES;TESTS;TESTKIT;NODE_TESTS")
  set(dir ${VELLAM_ENGINE_SRC}/${name})
  foreach(list SOURCES TESTS TESTKIT NODE_TESTS)
    list(TRANSFORM ARG_${list} PREPEND ${dir}/)
  endforeach()

  set(lib vellam_${name})
  add_library(${lib} STATIC ${ARG_SOURCES})
  target_link_libraries(${lib} PUBLIC vellam_engine_common PRIVATE vellam_warnings)

  # Tests, benchmark and CLI share the test kit when there is one.
  set(kit ${lib})
  if(ARG_TESTKIT)
    set(kit vellam_${name}_testkit)
    add_library(${kit} STATIC ${ARG_TESTKIT})
    list(GET ARG_TESTKIT 0 first)
    cmake_path(GET first PARENT_PATH kitDir)
    target_include_directories(${kit} PUBLIC ${kitDir})
    target_link_libraries(${kit} PUBLIC ${lib} PRIVATE vellam_warnings)
  endif()

  _vellam_engine_tests(${name} SOURCES ${ARG_TESTS} LINK ${kit})

  if(ARG_CLI)
    add_executable(${name}_cli ${dir}/${ARG_CLI})
    target_link_libraries(${name}_cli PRIVATE ${kit} vellam_warnings)
  endif()

  if(ARG_BENCH AND benchmark_FOUND)
    add_executable(engine_${name}_bench ${dir}/${ARG_BENCH})
    target_link_libraries(engine_${name}_bench PRIVATE ${kit} benchmark::benchmark vellam_warnings)
  endif()

  if(ARG_FUZZ AND VELLAM_CLANGXX)
    set(fuzzer ${CMAKE_CURRENT_BINARY_DIR}/${name}_fuzz)
    set(fuzzSources ${dir}/${ARG_FUZZ} ${VELLAM_ENGINE_COMMON_SOURCES} ${ARG_SOURCES})
    add_custom_command(
      OUTPUT ${fuzzer}
      COMMAND ${VELLAM_CLANGXX} -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -DVELLAM_STRICT_NOTHROW
        -I${VELLAM_ENGINE_SRC} ${fuzzSources} -o ${fuzzer}
      DEPENDS ${fuzzSources}
      COMMENT "Building the ${name} fuzzer"
      VERBATIM)
    add_custom_target(engine_${name}_fuzz DEPENDS ${fuzzer})
  endif()

  if(NOT (ARG_WASM_BINDINGS AND VELLAM_EMXX))
    return()
  endif()
  _vellam_wasm_objects(objects ${ARG_SOURCES} ${dir}/${ARG_WASM_BINDINGS})
  list(PREPEND objects ${VELLAM_ENGINE_COMMON_WASM_OBJECTS})
  set(link --bind ${VELLAM_WASM_CXXFLAGS} -sMODULARIZE=1 -sALLOW_MEMORY_GROWTH=1 -sEXPORT_NAME=${ARG_WASM_EXPORT_NAME})
  set(types ${dir}/wasm/${name}.d.mts)
  set(web ${VELLAM_ENGINE_WASM_WEB_DIR}/${name})
  set(node ${VELLAM_ENGINE_WASM_NODE_DIR}/${name})
  add_custom_command(
    OUTPUT ${web}.mjs ${web}.wasm ${web}.d.mts
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VELLAM_ENGINE_WASM_WEB_DIR}
    COMMAND ${VELLAM_EM_ENV} ${VELLAM_EMXX} ${link} -sEXPORT_ES6=1 -sENVIRONMENT=web,worker ${objects} -o ${web}.mjs
    COMMAND ${CMAKE_COMMAND} -E copy ${types} ${web}.d.mts
    DEPENDS ${objects} ${types}
    COMMENT "Linking the ${name} engine for the page (WebAssembly)"
    VERBATIM)
  add_custom_command(
    OUTPUT ${node}.cjs ${node}.wasm
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VELLAM_ENGINE_WASM_NODE_DIR}
    COMMAND ${VELLAM_EM_ENV} ${VELLAM_EMXX} ${link} -sENVIRONMENT=node ${objects} -o ${node}.cjs
    DEPENDS ${objects}
    COMMENT "Linking the ${name} engine for Node (WebAssembly)"
    VERBATIM)
  add_custom_target(engine_${name}_wasm ALL DEPENDS ${web}.mjs ${web}.wasm ${web}.d.mts ${node}.cjs ${node}.wasm)
  add_dependencies(engine_wasm engine_${name}_wasm)
  set(VELLAM_ENGINE_WASM_WEB_OUTPUTS ${VELLAM_ENGINE_WASM_WEB_OUTPUTS} ${web}.mjs ${web}.wasm ${web}.d.mts
    CACHE INTERNAL "Files the page imports from the engine")

  if(NOT VELLAM_NODE)
    return()
  endif()
  set(cli)
  if(ARG_CLI)
    set(cli $<TARGET_FILE:${name}_cli>)
  endif()
  foreach(script ${ARG_NODE_TESTS})
    cmake_path(GET script STEM test)
    add_test(NAME engine.${name}.${test} COMMAND ${VELLAM_NODE} ${script} ${node}.cjs ${cli})
    # Node scripts may drive Chromium through the page's playwright-core.
    set_tests_properties(engine.${name}.${test} PROPERTIES
      ENVIRONMENT "NODE_PATH=${VELLAM_ENGINE_SRC}/../../client/node_modules" TIMEOUT 300)
  endforeach()
  if(ARG_NODE_BENCH AND ARG_CLI AND TARGET engine_${name}_bench)
    add_custom_target(engine_${name}_bench_compare
      COMMAND ${VELLAM_NODE} ${dir}/${ARG_NODE_BENCH} ${node}.cjs ${cli} $<TARGET_FILE:engine_${name}_bench>
      DEPENDS engine_${name}_wasm ${name}_cli engine_${name}_bench
      USES_TERMINAL
      VERBATIM)
  endif()
endfunction()

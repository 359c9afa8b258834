# Helpers shared by every layer: one static library per layer, one test executable per feature.

set(KORVA_ROOT ${PROJECT_SOURCE_DIR})

function(korva_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(KORVA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  # A unity build (CI's) compiles several sources as one: GCC then takes the included sources for headers
  # and flags the anonymous-namespace types they use, which is right for a source file.
  if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# KORVA_SANITIZE: OFF, ON (AddressSanitizer with UndefinedBehaviorSanitizer) or thread (ThreadSanitizer).
if(KORVA_SANITIZE STREQUAL "thread")
  set(KORVA_SANITIZER_FLAGS -fsanitize=thread)
elseif(KORVA_SANITIZE)
  set(KORVA_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined)
endif()

function(korva_sanitize target)
  if(KORVA_SANITIZE)
    target_compile_options(${target} PRIVATE ${KORVA_SANITIZER_FLAGS} -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE ${KORVA_SANITIZER_FLAGS})
  endif()
endfunction()

# korva_library(NAME <target> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# Sources include each other by path from the project root: #include "platform/dispatch/Dispatch.h".
function(korva_library)
  cmake_parse_arguments(K "" "NAME" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${K_NAME} STATIC ${K_SOURCES})
  target_include_directories(${K_NAME} PUBLIC ${KORVA_ROOT} ${KORVA_ROOT}/resources/ui)
  set_target_properties(${K_NAME} PROPERTIES AUTOUIC_SEARCH_PATHS ${KORVA_ROOT}/resources/ui)
  target_link_libraries(${K_NAME} PUBLIC ${K_PUBLIC_LIBS} PRIVATE ${K_PRIVATE_LIBS})
  korva_warnings(${K_NAME})
  korva_sanitize(${K_NAME})
endfunction()

# korva_test(NAME <target> SOURCES ... LIBS ... [NOGUI [WIDGETS] [THREADS]] [X11] [KEYRING] [WEBENGINE]
#            [TIMEOUT s])
#   NOGUI     needs no display at all: also built and run under AddressSanitizer with
#             UndefinedBehaviorSanitizer (-DKORVA_SANITIZE=ON)
#   WIDGETS   with NOGUI: lays out and paints widgets offscreen; left out of the sanitizer builds, whose
#             purpose is the code that parses input and shares data across threads
#   THREADS   with NOGUI: drives work shared across threads; also built and run under ThreadSanitizer
#             (-DKORVA_SANITIZE=thread). Such a test starts child processes with korva::test::ChildProcess
#             (tests/support/ChildProcess.h), never QProcess: after one QProcess child ThreadSanitizer loses
#             track of the program's locks and reports races that are not there.
#   X11       runs on a private Xvfb display of its own (capture, hot keys, real windows)
#   KEYRING   runs inside a private D-Bus session with an unlocked Secret Service
#   WEBENGINE allows Qt WebEngine to run as root inside the test (never outside tests)
# Every test gets private HOME and XDG folders (scripts/test-env.sh). The sanitizer builds leave tests out:
# set anything further on a test's target inside if(TARGET <name>).
function(korva_test)
  cmake_parse_arguments(K "NOGUI;WIDGETS;THREADS;X11;KEYRING;WEBENGINE" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(KORVA_SANITIZE AND (NOT K_NOGUI OR K_WIDGETS))
    return()
  endif()
  if(KORVA_SANITIZE STREQUAL "thread" AND NOT K_THREADS)
    return()
  endif()
  add_executable(${K_NAME} ${K_SOURCES})
  target_link_libraries(${K_NAME} PRIVATE ${K_LIBS} korva_test_support GTest::gtest GTest::gmock)
  target_include_directories(${K_NAME} PRIVATE ${KORVA_ROOT})
  korva_warnings(${K_NAME})
  korva_sanitize(${K_NAME})
  set(flags)
  if(K_X11)
    list(APPEND flags --x11)
  endif()
  if(K_KEYRING)
    list(APPEND flags --keyring)
  endif()
  if(K_WEBENGINE)
    list(APPEND flags --webengine)
  endif()
  add_test(NAME ${K_NAME} COMMAND ${KORVA_ROOT}/scripts/test-env.sh ${flags} -- $<TARGET_FILE:${K_NAME}>)
  if(NOT K_TIMEOUT)
    set(K_TIMEOUT 300)
  endif()
  set_tests_properties(${K_NAME} PROPERTIES TIMEOUT ${K_TIMEOUT})
  set_property(GLOBAL APPEND PROPERTY KORVA_ALL_TESTS ${K_NAME})
endfunction()

# korva_bench(NAME <target> SOURCES ... LIBS ...): a program under bench/ that prints its figures.
function(korva_bench)
  cmake_parse_arguments(K "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(KORVA_SANITIZE)
    return()
  endif()
  add_executable(${K_NAME} ${K_SOURCES})
  target_link_libraries(${K_NAME} PRIVATE ${K_LIBS})
  target_include_directories(${K_NAME} PRIVATE ${KORVA_ROOT})
  korva_warnings(${K_NAME})
endfunction()

function(korva_add_tree)
  foreach(top ${ARGN})
    file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${KORVA_ROOT}/${top}/CMakeLists.txt)
    list(SORT lists)
    foreach(list ${lists})
      get_filename_component(dir ${list} DIRECTORY)
      file(RELATIVE_PATH rel ${KORVA_ROOT} ${dir})
      add_subdirectory(${dir} ${CMAKE_BINARY_DIR}/${rel})
    endforeach()
  endforeach()
endfunction()

# One target that builds every test, so a sanitizer build compiles only what its tests need.
function(korva_finish_sanitized_tests)
  get_property(tests GLOBAL PROPERTY KORVA_ALL_TESTS)
  add_custom_target(korva_tests)
  if(tests)
    add_dependencies(korva_tests ${tests})
  endif()
endfunction()

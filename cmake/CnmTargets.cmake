# Per-target build options shared by every target of the project.
function(cnm_opciones target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -pedantic -Wsuggest-override)
  if(CNM_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII)
  if(CNM_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# A static library made of every source in the calling folder (sub-folders excluded).
# Usage: cnm_biblioteca(name DEPENDE Qt6::Core ...)
function(cnm_biblioteca name)
  cmake_parse_arguments(ARG "" "" "DEPENDE" ${ARGN})
  file(GLOB fuentes CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${name} STATIC ${fuentes})
  add_library(cnm::${name} ALIAS ${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDE})
  cnm_opciones(${name})
  if(CNM_SANITIZE)
    target_link_options(${name} INTERFACE -fsanitize=address,undefined)
  endif()
endfunction()

# The environment of every test. Under the sanitizers, LeakSanitizer skips the leaks named in
# tests/lsan.supp (inside libraries the project cannot change, each with its reason); the
# processes a test starts inherit it.
set(CNM_ENTORNO_PRUEBAS "QT_QPA_PLATFORM=offscreen")
if(CNM_SANITIZE)
  list(APPEND CNM_ENTORNO_PRUEBAS "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")
endif()

# One GoogleTest executable made of every test_*.cpp in the calling folder.
# With GUI or WIDGETS the executable runs on a QGuiApplication or a QApplication (tests/common/mainqt.cpp).
function(cnm_pruebas name)
  cmake_parse_arguments(ARG "GUI;WIDGETS" "" "DEPENDE" ${ARGN})
  file(GLOB fuentes CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT fuentes)
    return()
  endif()
  add_executable(${name} ${fuentes})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDE} GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  cnm_opciones(${name})
  cnm_main_qt(${name} ${ARG_GUI} ${ARG_WIDGETS})
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "${CNM_ENTORNO_PRUEBAS};CNM_FUENTES=${PROJECT_SOURCE_DIR}")
endfunction()

# Gives a test executable the main of tests/common/mainqt.cpp: a QApplication with WIDGETS
# true, a QGuiApplication with only GUI true, nothing when both are false.
function(cnm_main_qt name gui widgets)
  if(widgets)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common/mainqt.cpp)
    target_compile_definitions(${name} PRIVATE CNM_PRUEBA_WIDGETS)
    target_link_libraries(${name} PRIVATE Qt6::Widgets)
  elseif(gui)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common/mainqt.cpp)
    target_link_libraries(${name} PRIVATE Qt6::Gui)
  endif()
endfunction()

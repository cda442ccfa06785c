# Compiles a subsystem's rows of built-ins: a row that names a built-in under
# another number, name or argument count must stop the compiler with the
# checker's name in its message; rows that agree with the list must compile.
#   cmake -DCXX=<compiler> -DSOURCE_DIR=<top> -DWORK=<dir> -P builtin_rows.cmake
file(MAKE_DIRECTORY ${WORK})

# name|row|expected; "key" is built-in 1, with one argument.
set(cases
  "agrees|{1, \"key\", 1, f}|ok"
  "wrong_name|{1, \"ke\", 1, f}|refused"
  "wrong_count|{1, \"key\", 2, f}|refused"
  "wrong_number|{2, \"key\", 1, f}|refused"
  "out_of_range|{100000, \"key\", 1, f}|refused"
  "no_function|{1, \"key\", 1, nullptr}|refused")

set(failures "")
foreach(row IN LISTS cases)
  string(REPLACE "|" ";" parts "${row}")
  list(GET parts 0 name)
  list(GET parts 1 entry)
  list(GET parts 2 expect)
  set(src ${WORK}/rows_${name}.cpp)
  file(WRITE ${src} "#include \"core/builtin_registry.h\"
namespace qor {
namespace {
int32_t f(int32_t*) { return 0; }
constexpr BuiltinRow kBuiltinRows[] = {${entry}};
}  // namespace
const BuiltinRows rows = publish_rows(kBuiltinRows);
}  // namespace qor
")
  execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only -I${SOURCE_DIR}/src ${src}
    RESULT_VARIABLE result OUTPUT_VARIABLE log ERROR_VARIABLE log)
  if(expect STREQUAL "ok" AND NOT result EQUAL 0)
    string(APPEND failures "${name}: must compile:\n${log}\n")
  elseif(expect STREQUAL "refused" AND result EQUAL 0)
    string(APPEND failures "${name}: compiled, but the row disagrees with the list\n")
  elseif(expect STREQUAL "refused" AND NOT log MATCHES "a_builtin_row_disagrees_with_the_list_of_built_ins")
    string(APPEND failures "${name}: refused for another reason:\n${log}\n")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "rows that disagree are refused, rows that agree compile")

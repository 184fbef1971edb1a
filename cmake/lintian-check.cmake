# Builds the Debian package from the finished build and runs lintian on it;
# any tag, even an informational one, fails. Run by CTest (package_lintian):
#   cmake -DBUILD_DIR=... -DCPACK=... -DLINTIAN=... -P cmake/lintian-check.cmake
set(out ${BUILD_DIR}/package-check)
file(REMOVE_RECURSE ${out})
execute_process(COMMAND ${CPACK} -G DEB -B ${out} --config ${BUILD_DIR}/CPackConfig.cmake
                RESULT_VARIABLE rc OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${log}")
endif()
file(GLOB debs ${out}/*.deb)
list(LENGTH debs n)
if(NOT n EQUAL 1)
  message(FATAL_ERROR "expected one package in ${out}, found: ${debs}")
endif()
execute_process(COMMAND ${LINTIAN} --info --display-info --fail-on error,warning,info ${debs}
                RESULT_VARIABLE rc OUTPUT_VARIABLE tags ERROR_VARIABLE errors)
message("${tags}")
if(NOT rc EQUAL 0 OR tags MATCHES "(^|\n)[EWIXPO]: ")
  message(FATAL_ERROR "lintian reports on ${debs}:\n${tags}${errors}")
endif()

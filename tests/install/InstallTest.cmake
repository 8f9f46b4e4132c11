# Run by ctest: cmake --install into WORK_DIR/prefix, then the consumer program built through pkg-config
# and through find_package(vtblib), each run and expected to print the idle status and a failed compile.

function(run_checked what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}\n${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

function(expect_consumer_output what program)
  run_checked("${what}" ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${prefix}/${LIBDIR} ${program})
  if(NOT output STREQUAL "-1 -1.0 -1 0\n")
    message(FATAL_ERROR "${what} printed '${output}'")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
run_checked("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

set(expected_files
    bin/vtbc
    include/vtblib.h
    ${LIBDIR}/libvtblib.so
    ${LIBDIR}/libvtblib.so.${SOVERSION}
    ${LIBDIR}/pkgconfig/vtblib.pc
    ${LIBDIR}/cmake/vtblib/vtblibConfig.cmake
    ${LIBDIR}/cmake/vtblib/vtblibConfigVersion.cmake
    share/man/man1/vtbc.1)
if(WITH_GUI)
  list(APPEND expected_files bin/bankcompiler share/applications/bankcompiler.desktop
       share/mime/packages/bankcompiler.xml)
endif()
foreach(file ${expected_files})
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "${file} was not installed")
  endif()
endforeach()

run_checked("objdump" objdump -p ${prefix}/${LIBDIR}/libvtblib.so)
if(NOT output MATCHES "SONAME +libvtblib\\.so\\.${SOVERSION}\n")
  message(FATAL_ERROR "the library's SONAME is not libvtblib.so.${SOVERSION}:\n${output}")
endif()

# Through pkg-config.
run_checked("pkg-config" ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/${LIBDIR}/pkgconfig
            pkg-config --cflags --libs vtblib)
separate_arguments(pkg_flags UNIX_COMMAND "${output}")
separate_arguments(c_flags UNIX_COMMAND "${C_FLAGS}")
run_checked("compiling through pkg-config" cc ${c_flags} ${CONSUMER_DIR}/main.c -o ${WORK_DIR}/consumer-pkg-config
            ${pkg_flags})
expect_consumer_output("the program built through pkg-config" ${WORK_DIR}/consumer-pkg-config)

# Through find_package.
run_checked("configuring the CMake project" ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/consumer-build
            -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix} "-DCMAKE_C_FLAGS=${C_FLAGS}")
run_checked("building the CMake project" ${CMAKE_COMMAND} --build ${WORK_DIR}/consumer-build)
expect_consumer_output("the program built through find_package" ${WORK_DIR}/consumer-build/consumer)

file(REMOVE_RECURSE ${WORK_DIR})

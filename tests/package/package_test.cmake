# Installs the engine from BUILD_DIR into a new prefix in a folder outside the tree, then configures, builds and runs
# the consumer project against that prefix alone. Run with cmake -P and these variables set:
#   BUILD_DIR     the configured and built tree of the engine
#   CONSUMER_DIR  the consumer project's sources
#   GENERATOR, CXX_COMPILER, CXX_FLAGS, BUILD_TYPE  as the engine was built, so that the objects link together
cmake_minimum_required(VERSION 3.25)

function(run_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "package test: ${what} failed (${failed}); the work is kept in ${work}")
  endif()
endfunction()

if(DEFINED ENV{TMPDIR} AND IS_DIRECTORY "$ENV{TMPDIR}")
  set(temporary "$ENV{TMPDIR}")
else()
  set(temporary /tmp)
endif()
string(RANDOM LENGTH 12 tag)
set(work ${temporary}/qorfx-package-${tag})
file(MAKE_DIRECTORY ${work})

# The consumer is copied out so that nothing of the engine's tree lies above it.
file(COPY ${CONSUMER_DIR}/ DESTINATION ${work}/source)

run_step("installing the engine" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${work}/prefix)
run_step("configuring the consumer" ${CMAKE_COMMAND} -S ${work}/source -B ${work}/build -G ${GENERATOR}
         -DCMAKE_PREFIX_PATH=${work}/prefix -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
         "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" -DCMAKE_BUILD_TYPE=${BUILD_TYPE})
run_step("building the consumer" ${CMAKE_COMMAND} --build ${work}/build)
run_step("running the consumer" ${work}/build/consumer)

file(REMOVE_RECURSE ${work})

# Compiles the wrapper test against the proxies' jar and runs it against the JNI library.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND "${JAVAC}" -cp "${JAR}" -d "${WORK}" "${TEST}" RESULT_VARIABLE compiled)
if(NOT compiled EQUAL 0)
  message(FATAL_ERROR "javac failed")
endif()
execute_process(COMMAND "${JAVA}" -Djava.library.path=${LIBRARY_DIR} -cp "${WORK}:${JAR}" WrapperTest
  RESULT_VARIABLE ran)
if(NOT ran EQUAL 0)
  message(FATAL_ERROR "the Java wrapper test failed")
endif()

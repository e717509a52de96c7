# The release's date in the forms the installed files need, from the one
# KEL_RELEASE_DATE (YYYY-MM-DD) set beside the version in the top CMakeLists:
# AppStream takes it as it is, a Debian changelog as an RFC 2822 date.

# kel_rfc2822_date(<out> <YYYY-MM-DD>): "Sun, 13 Dec 2026 00:00:00 +0000".
function(kel_rfc2822_date out date)
  if(NOT date MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "release date '${date}' is not YYYY-MM-DD")
  endif()
  set(year ${CMAKE_MATCH_1})
  set(month2 ${CMAKE_MATCH_2})
  set(day2 ${CMAKE_MATCH_3})
  # Leading zeros would make math() read octal.
  string(REGEX REPLACE "^0" "" month "${month2}")
  string(REGEX REPLACE "^0" "" day "${day2}")
  # The day of the week by Sakamoto's method (0 = Sunday).
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR index "${month} - 1")
  list(GET offsets ${index} offset)
  set(y ${year})
  if(month LESS 3)
    math(EXPR y "${year} - 1")
  endif()
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
  set(days Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET days ${weekday} dayname)
  list(GET months ${index} monthname)
  set(${out} "${dayname}, ${day2} ${monthname} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

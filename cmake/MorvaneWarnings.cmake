# Strict warnings for our own targets only; system headers (Qt, SDL, TinyXML)
# are included as SYSTEM and stay out of it.
function(morvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wshadow -Wnon-virtual-dtor)
endfunction()

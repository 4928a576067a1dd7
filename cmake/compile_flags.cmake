# The compiler flags that more than one folder uses, each written once.
# Included by the main project and by papyrus/, which also builds alone.
include_guard(GLOBAL)

# Warnings. Every program and library of ours takes the base list; the code
# that ships (the plugin, velko-pex, velko-doctor) takes the full list.
set(VELKO_TEST_WARNINGS -Wall -Wextra -Werror)
set(VELKO_WARNINGS ${VELKO_TEST_WARNINGS} -Wshadow -Wconversion -Wno-sign-conversion)

# AddressSanitizer and UndefinedBehaviorSanitizer: for the whole build with
# VELKO_SANITIZE (the linux-asan preset), and for the plugin's code alone in
# the fuzz build.
set(VELKO_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)

# The game calls in with a 4-byte aligned stack: code it enters must not
# assume more.
set(VELKO_GAME_STACK -mincoming-stack-boundary=2)

// Splitting the EFI stub's copy of the command line into arguments.
#pragma once

// First position from text on whose byte is not white space.
char *skip_white_space(char *text);

// Splits the argument at args (not white space) in place: stores its name,
// and its value after the first '=' that is not its first byte (null when
// there is none); strips the quotes around a whole argument or a value.
// Returns the start of the next argument, or the terminating NUL.
char *split_next_arg(char *args, char **name, char **value);

// True when the comma-separated list holds an element equal to item.
bool option_list_has(const char *list, const char *item);

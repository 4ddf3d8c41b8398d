# Sanitizer build configuration.

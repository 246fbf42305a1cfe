// Anchor translation unit until the platform sources are added.

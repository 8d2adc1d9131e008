// Breaks the layering on purpose: a folder the table of rooms does not know.

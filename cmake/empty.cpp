// Gives a subsystem folder without sources yet a linkable library.

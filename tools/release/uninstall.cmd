@echo off
rem Removes Corvane as install.cmd installed it: the registrations of both
rem DLLs, then the copies and their folder.
rem   uninstall.cmd         for all users (from an elevated prompt)
rem   uninstall.cmd /user   for the current user only
rem install.cmd runs in place of this script (no "call": that would expand
rem the characters % and ^ in the folder's name a second time); its exit
rem code is this script's. Delayed expansion stays off here too, whatever
rem the machine's default, so that a "!" in the folder's name stays.
setlocal EnableExtensions DisableDelayedExpansion
"%~dp0install.cmd" /uninstall %*

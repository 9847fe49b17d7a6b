@echo off
rem Removes Corvane as install.cmd installed it: the registrations of both
rem DLLs, then the copies and their folder.
rem   uninstall.cmd         for all users (from an elevated prompt)
rem   uninstall.cmd /user   for the current user only
call "%~dp0install.cmd" /uninstall %*
exit /b %errorlevel%

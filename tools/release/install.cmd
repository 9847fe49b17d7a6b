@echo off
rem Installs Corvane from the unpacked release folder.
rem
rem   install.cmd         for all users: copies the DLLs to
rem                       %ProgramFiles%\Corvane and registers them there;
rem                       run it from an elevated prompt (Run as administrator)
rem   install.cmd /user   for the current user only, no administrator rights:
rem                       copies the DLLs to %LOCALAPPDATA%\Programs\Corvane
rem                       and registers them under HKCU\Software\Classes
rem
rem The 64-bit DLL (x64\Corvane.dll) is registered with the 64-bit regsvr32
rem and the 32-bit DLL (x86\Corvane.dll) with the 32-bit one, so that both
rem 64-bit and 32-bit script hosts find the objects. A 32-bit Windows gets
rem only the 32-bit DLL. uninstall.cmd, with the same switch, removes what
rem this script wrote; it runs this script with /uninstall.
rem
rem Exit code: 0 done, 1 a DLL could not be copied, registered or removed,
rem 2 unknown switch, 5 administrator rights missing.
setlocal EnableExtensions
set "SOURCE=%~dp0"
set "SCOPE=machine"
set "ACTION=install"

:args
if "%~1"=="" goto args_done
if /i "%~1"=="/user" goto arg_user
if /i "%~1"=="/uninstall" goto arg_uninstall
if "%~1"=="/?" goto usage
echo Unknown switch: %1
goto usage
:arg_user
set "SCOPE=user"
shift
goto args
:arg_uninstall
set "ACTION=uninstall"
shift
goto args
:usage
echo Usage: install.cmd [/user]     uninstall.cmd [/user]
echo   /user  for the current user only, without administrator rights
exit /b 2
:args_done

rem The regsvr32 of each bitness. A 32-bit prompt on 64-bit Windows reaches
rem the 64-bit System32 through Sysnative.
set "REGSVR_x64="
set "REGSVR_x86="
if /i "%PROCESSOR_ARCHITECTURE%"=="AMD64" set "REGSVR_x64=%SystemRoot%\System32\regsvr32.exe"
if /i "%PROCESSOR_ARCHITEW6432%"=="AMD64" set "REGSVR_x64=%SystemRoot%\Sysnative\regsvr32.exe"
if exist "%SystemRoot%\SysWOW64\regsvr32.exe" set "REGSVR_x86=%SystemRoot%\SysWOW64\regsvr32.exe"
if /i "%PROCESSOR_ARCHITECTURE%"=="x86" if not defined PROCESSOR_ARCHITEW6432 set "REGSVR_x86=%SystemRoot%\System32\regsvr32.exe"
if not defined REGSVR_x64 if not defined REGSVR_x86 goto no_platform

if "%SCOPE%"=="user" goto scope_user
set "BASE=%ProgramFiles%"
if defined ProgramW6432 set "BASE=%ProgramW6432%"
set "DEST=%BASE%\Corvane"
set "REGARGS="
set "WHO=all users"
rem Both checks need administrator rights; the first one also needs the
rem Server service, the second one the filter manager.
"%SystemRoot%\System32\net.exe" session >nul 2>&1
if not errorlevel 1 goto scope_done
"%SystemRoot%\System32\fltmc.exe" >nul 2>&1
if not errorlevel 1 goto scope_done
echo Corvane: to %ACTION% for all users you need administrator rights.
echo Open the Command Prompt with "Run as administrator" and run this script
echo again, or add /user to %ACTION% Corvane for yourself only.
exit /b 5
:scope_user
if not defined LOCALAPPDATA set "LOCALAPPDATA=%USERPROFILE%\AppData\Local"
set "DEST=%LOCALAPPDATA%\Programs\Corvane"
set "REGARGS=/n /i:user"
set "WHO=%USERNAME% only"
:scope_done

set "FAILED=0"
if "%ACTION%"=="uninstall" goto uninstall

echo Installing Corvane for %WHO% into %DEST%
if defined REGSVR_x64 call :copy x64
if defined REGSVR_x86 call :copy x86
if "%FAILED%"=="1" goto finish
if defined REGSVR_x64 call :register x64 "%REGSVR_x64%" "%REGARGS%"
if defined REGSVR_x86 call :register x86 "%REGSVR_x86%" "%REGARGS%"
goto finish

:uninstall
rem Removal without /user also removes the type library's registration
rem (regsvr32 /u /n /i).
if "%SCOPE%"=="machine" set "REGARGS=/n /i"
echo Removing Corvane for %WHO% from %DEST%
call :unregister x64 "%REGSVR_x64%" "%REGARGS%"
call :unregister x86 "%REGSVR_x86%" "%REGARGS%"
if exist "%DEST%\" rmdir "%DEST%" 2>nul
if exist "%DEST%\" if "%FAILED%"=="0" echo %DEST% stays: it holds files that Corvane did not put there.
goto finish

:finish
if "%FAILED%"=="1" echo Corvane: %ACTION% did not complete, see the messages above.
if "%FAILED%"=="1" exit /b 1
echo Corvane: %ACTION% done.
exit /b 0

:no_platform
echo Corvane: this Windows has no regsvr32 for x64 or x86 programs.
exit /b 1

rem :copy ARCH  copies ARCH\Corvane.dll into the installation folder.
:copy
if not exist "%DEST%\%1\" mkdir "%DEST%\%1"
copy /y "%SOURCE%%1\Corvane.dll" "%DEST%\%1\Corvane.dll" >nul
if errorlevel 1 goto copy_failed
echo   %1: copied to %DEST%\%1\Corvane.dll
exit /b 0
:copy_failed
echo   %1: could not copy %SOURCE%%1\Corvane.dll to %DEST%\%1\
echo   %1: a program may still be using Corvane.dll; close it and try again.
set "FAILED=1"
exit /b 1

rem :register ARCH REGSVR32 ARGS  registers the copied DLL of one bitness.
:register
"%~2" /s %~3 "%DEST%\%1\Corvane.dll"
set "RC=%errorlevel%"
if "%RC%"=="0" echo   %1: registered with %~2
if "%RC%"=="0" exit /b 0
call :regsvr32_failure %1 %RC% "%~2"
exit /b 1

rem :unregister ARCH REGSVR32 ARGS  removes the registration and the copy of
rem one bitness; a bitness that is not installed is passed over.
:unregister
if not exist "%DEST%\%1\Corvane.dll" echo   %1: not installed
if not exist "%DEST%\%1\Corvane.dll" exit /b 0
if "%~2"=="" echo   %1: no regsvr32 for %1 on this Windows, %DEST%\%1 left in place
if "%~2"=="" set "FAILED=1"
if "%~2"=="" exit /b 1
"%~2" /s /u %~3 "%DEST%\%1\Corvane.dll"
set "RC=%errorlevel%"
if not "%RC%"=="0" call :regsvr32_failure %1 %RC% "%~2"
if not "%RC%"=="0" exit /b 1
echo   %1: registration removed
del /f "%DEST%\%1\Corvane.dll" >nul 2>&1
if exist "%DEST%\%1\Corvane.dll" echo   %1: %DEST%\%1\Corvane.dll is in use and stays; delete it later.
if exist "%DEST%\%1\Corvane.dll" exit /b 0
rmdir "%DEST%\%1" 2>nul
exit /b 0

rem :regsvr32_failure ARCH CODE REGSVR32  explains a regsvr32 exit code.
:regsvr32_failure
set "FAILED=1"
set "WHY=regsvr32 exit code %2"
if "%2"=="3" set "WHY=Windows could not load the DLL"
if "%2"=="4" set "WHY=the DLL lacks the registration function"
if "%2"=="5" set "WHY=the registration function failed; for all users this needs administrator rights"
if "%2"=="9009" set "WHY=Windows could not start %~3"
echo   %1: FAILED, %WHY%
exit /b 0

@echo off
rem Installs Corvane from the unpacked release folder.
rem
rem   install.cmd         for all users: copies the DLLs to
rem                       %ProgramFiles%\Corvane and registers them there;
rem                       run it from an elevated prompt (Run as administrator)
rem   install.cmd /user   for the current user only, no administrator rights:
rem                       copies the DLLs to %LOCALAPPDATA%\Programs\Corvane
rem                       and registers them under HKCU\Software\Classes
rem   install.cmd /?      shows the usage
rem
rem The 64-bit DLL (x64\Corvane.dll) is registered with the 64-bit regsvr32
rem and the 32-bit DLL (x86\Corvane.dll) with the 32-bit one, so that both
rem 64-bit and 32-bit script hosts find the objects. A 32-bit Windows gets
rem only the 32-bit DLL. An earlier Corvane registered in the same scope
rem (any version, any folder) is reported and replaced first. uninstall.cmd,
rem with the same switch, removes what this script wrote; it runs this
rem script with /uninstall.
rem
rem Exit code: 0 done; 1 a step failed, or files stay that are in use (the
rem messages say which); 2 unknown switch; 5 administrator rights missing.
rem
rem Paths and registry values can hold any character a folder name may hold
rem (& ^ % ! ( ) and blanks): the script expands them only inside double
rem quotes, with delayed expansion off, and never passes them as arguments
rem of "call" (which would expand them a second time); subroutines take the
rem bitness alone and read the paths from variables. A loop that calls a
rem subroutine has its body in parentheses, one command a line (Wine's cmd
rem ends a loop's body at "&" and mishandles a block after "if").
setlocal EnableExtensions DisableDelayedExpansion
set "SOURCE=%~dp0"
set "SCOPE=machine"
set "ACTION=install"
set "CLSID_BYTEARRAY={0F5E80E1-CA09-4503-886A-09120F9621F4}"
set "LIBID={DE74D3AF-80C0-42BA-BE12-13AD2C055C8E}"

:args
if "%~1"=="" goto args_done
if /i "%~1"=="/user" goto arg_user
if /i "%~1"=="/uninstall" goto arg_uninstall
if "%~1"=="/?" goto help
echo Unknown switch: "%~1"
call :usage
exit /b 2
:arg_user
set "SCOPE=user"
shift
goto args
:arg_uninstall
set "ACTION=uninstall"
shift
goto args
:help
call :usage
exit /b 0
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
set "CLASSES=HKLM\Software\Classes"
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
set "CLASSES=HKCU\Software\Classes"
:scope_done
rem What install.cmd /user created besides its own folder, for removal.
set "CREATED=%DEST%\created-by-install.txt"

set "FAILED=0"
set "REMAINS="
if "%ACTION%"=="uninstall" goto uninstall

if "%SCOPE%"=="machine" echo Installing Corvane for all users into "%DEST%"
if "%SCOPE%"=="user" echo Installing Corvane for "%USERNAME%" only into "%DEST%"
if "%SCOPE%"=="user" call :note_created
if defined REGSVR_x64 call :copy x64
if defined REGSVR_x86 call :copy x86
if "%FAILED%"=="1" goto finish
if defined REGSVR_x64 call :replace_earlier x64
if defined REGSVR_x86 call :replace_earlier x86
call :remove_old_typelib
if defined REGSVR_x64 call :register x64
if defined REGSVR_x86 call :register x86
goto finish

:uninstall
rem Removal without /user also removes the type library's registration
rem (regsvr32 /u /n /i).
if "%SCOPE%"=="machine" set "REGARGS=/n /i"
if "%SCOPE%"=="machine" echo Removing Corvane for all users from "%DEST%"
if "%SCOPE%"=="user" echo Removing Corvane for "%USERNAME%" only from "%DEST%"
call :unregister x64
call :unregister x86
if "%SCOPE%"=="user" call :remove_created
if exist "%DEST%\" rmdir "%DEST%" 2>nul
if not exist "%DEST%\" goto finish
if defined REMAINS goto finish
echo "%DEST%" stays: it holds files that Corvane did not put there.
goto finish

:finish
if defined REMAINS echo Corvane: these files are in use and stay:%REMAINS%
if defined REMAINS echo Close the programs that use Corvane, such as script hosts, IIS application pools or Office, and run the script again.
if defined REMAINS set "FAILED=1"
if "%FAILED%"=="1" echo Corvane: %ACTION% did not complete, see the messages above.
if "%FAILED%"=="1" exit /b 1
echo Corvane: %ACTION% done.
exit /b 0

:no_platform
echo Corvane: this Windows has no regsvr32 for x64 or x86 programs.
exit /b 1

:usage
echo Usage: install.cmd [/user]     uninstall.cmd [/user]
echo   /user  for the current user only, without administrator rights
echo Exit code: 0 done, 1 a step failed or files in use stay, 2 unknown switch,
echo 5 administrator rights missing.
exit /b 0

rem :bitness ARCH  sets REGSVR (the regsvr32 of ARCH, empty where this
rem Windows has none) and VIEW (its registry view, 64 or 32).
:bitness
if "%1"=="x64" set "REGSVR=%REGSVR_x64%"
if "%1"=="x64" set "VIEW=64"
if "%1"=="x86" set "REGSVR=%REGSVR_x86%"
if "%1"=="x86" set "VIEW=32"
exit /b 0

rem :copy ARCH  copies ARCH\Corvane.dll into the installation folder.
:copy
if not exist "%DEST%\%1\" mkdir "%DEST%\%1"
copy /y "%SOURCE%%1\Corvane.dll" "%DEST%\%1\Corvane.dll" >nul
if errorlevel 1 goto copy_failed
echo   %1: copied to "%DEST%\%1\Corvane.dll"
exit /b 0
:copy_failed
echo   %1: could not copy "%SOURCE%%1\Corvane.dll" to "%DEST%\%1\"
echo   %1: a program may still be using Corvane.dll; close it and try again.
set "FAILED=1"
exit /b 1

rem :replace_earlier ARCH  reports a Corvane registered in this scope and
rem registry view from another file (an earlier version or another folder)
rem and removes that registration with the regsvr32 of its bitness;
rem whatever it leaves is written over by the registration that follows.
rem The registered path is taken from the last line of "reg query /ve"
rem ("(Default)  REG_SZ  path", the name localised): what follows REG_SZ or
rem REG_EXPAND_SZ, without the blanks before it.
:replace_earlier
call :bitness %1
set "LINE="
for /f "usebackq delims=" %%l in (`reg query "%CLASSES%\CLSID\%CLSID_BYTEARRAY%\InprocServer32" /ve /reg:%VIEW% 2^>nul`) do set "LINE=%%l"
if not defined LINE exit /b 0
set "OLD=%LINE:*REG_=%"
if "%OLD%"=="%LINE%" exit /b 0
set "OLD=%OLD:*SZ=%"
:trim
if not defined OLD exit /b 0
if "%OLD:~0,1%"==" " set "OLD=%OLD:~1%" & goto trim
if "%OLD:~0,1%"=="	" set "OLD=%OLD:~1%" & goto trim
if /i "%OLD%"=="%DEST%\%1\Corvane.dll" exit /b 0
echo   %1: found an earlier Corvane registered from "%OLD%"
if not exist "%OLD%" echo   %1: that file is gone; its registration is replaced
if not exist "%OLD%" exit /b 0
"%REGSVR%" /s /u %REGARGS% "%OLD%"
if errorlevel 1 echo   %1: its own removal failed; its registration is replaced
if not errorlevel 1 echo   %1: its registration removed; its files stay where they are
exit /b 0

rem :remove_old_typelib  removes every registered version of Corvane's type
rem library in this scope before the new one is registered, so that no
rem earlier version stays behind (in both registry views: Windows shares the
rem type library key between them, other systems may not).
:remove_old_typelib
reg query "%CLASSES%\TypeLib\%LIBID%" >nul 2>&1
if errorlevel 1 exit /b 0
for /f "usebackq delims=" %%l in (`reg query "%CLASSES%\TypeLib\%LIBID%" 2^>nul`) do (
  set "LINE=%%l"
  call :typelib_version
)
reg delete "%CLASSES%\TypeLib\%LIBID%" /f /reg:64 >nul 2>&1
reg delete "%CLASSES%\TypeLib\%LIBID%" /f /reg:32 >nul 2>&1
exit /b 0
rem :typelib_version  reports the version in LINE, a subkey of the library.
:typelib_version
if /i "%LINE:TypeLib\=%"=="%LINE%" exit /b 0
set "VERSION=%LINE:*}\=%"
if "%VERSION%"=="%LINE%" exit /b 0
echo   found the type library version "%VERSION%" registered; it is replaced
exit /b 0

rem :register ARCH  registers the copied DLL of one bitness.
:register
call :bitness %1
"%REGSVR%" /s %REGARGS% "%DEST%\%1\Corvane.dll"
set "RC=%errorlevel%"
if "%RC%"=="0" echo   %1: registered with "%REGSVR%"
if "%RC%"=="0" exit /b 0
call :regsvr32_failure %1
exit /b 1

rem :unregister ARCH  removes the registration and the copy of one bitness;
rem a bitness that is not installed is passed over.
:unregister
call :bitness %1
if not exist "%DEST%\%1\Corvane.dll" echo   %1: not installed
if not exist "%DEST%\%1\Corvane.dll" exit /b 0
if not defined REGSVR echo   %1: no regsvr32 for %1 on this Windows, "%DEST%\%1" left in place
if not defined REGSVR set "FAILED=1"
if not defined REGSVR exit /b 1
"%REGSVR%" /s /u %REGARGS% "%DEST%\%1\Corvane.dll"
set "RC=%errorlevel%"
if not "%RC%"=="0" call :regsvr32_failure %1
if not "%RC%"=="0" exit /b 1
echo   %1: registration removed
del /f "%DEST%\%1\Corvane.dll" >nul 2>&1
if exist "%DEST%\%1\Corvane.dll" echo   %1: "%DEST%\%1\Corvane.dll" is in use by a running program and stays
rem (Unquoted as a whole: each path in the list is quoted.)
if exist "%DEST%\%1\Corvane.dll" set REMAINS=%REMAINS% "%DEST%\%1\Corvane.dll"
if exist "%DEST%\%1\Corvane.dll" exit /b 1
rmdir "%DEST%\%1" 2>nul
exit /b 0

rem :note_created  records, once, the keys of the user's classes and the
rem Programs folder that do not exist yet, so that removal takes them away
rem again when they are empty (the classes key itself last).
:note_created
if exist "%CREATED%" exit /b 0
set "NEW_PROGRAMS="
set "NEW_KEYS="
if not exist "%LOCALAPPDATA%\Programs\" set "NEW_PROGRAMS=1"
rem (Wine's cmd runs what follows "||" whatever the exit code: "if errorlevel".)
for %%k in (CLSID Interface TypeLib) do (
  reg query "HKCU\Software\Classes\%%k" >nul 2>&1
  if errorlevel 1 call set "NEW_KEYS=%%NEW_KEYS%% "HKCU\Software\Classes\%%k""
)
reg query "HKCU\Software\Classes" >nul 2>&1
if errorlevel 1 set "NEW_KEYS=%NEW_KEYS% "HKCU\Software\Classes""
if not defined NEW_PROGRAMS if not defined NEW_KEYS exit /b 0
if not exist "%DEST%\" mkdir "%DEST%"
type nul >"%CREATED%"
if defined NEW_PROGRAMS echo folder Programs>>"%CREATED%"
for %%k in (%NEW_KEYS%) do echo key %%~k>>"%CREATED%"
exit /b 0

rem :remove_created  removes what :note_created recorded, keys where they
rem are empty, in the order recorded. While the installation folder stays
rem (it holds files of the user's own), the record of the Programs folder
rem stays in it for the next removal.
:remove_created
if not exist "%CREATED%" exit /b 0
for /f "usebackq tokens=1,*" %%a in ("%CREATED%") do (
  set "KIND=%%a"
  set "KEY=%%b"
  call :remove_empty_key
)
set "PROGRAMS_CREATED="
for /f "usebackq tokens=1" %%a in ("%CREATED%") do if "%%a"=="folder" set "PROGRAMS_CREATED=1"
del /f "%CREATED%" >nul 2>&1
if exist "%DEST%\" rmdir "%DEST%" 2>nul
if exist "%DEST%\" if defined PROGRAMS_CREATED echo folder Programs>"%CREATED%"
if exist "%DEST%\" exit /b 0
if defined PROGRAMS_CREATED rmdir "%LOCALAPPDATA%\Programs" 2>nul
exit /b 0

rem :remove_empty_key  deletes KEY (a key of HKCU\Software\Classes) when it
rem has neither subkeys nor values; a line of another KIND is passed over.
:remove_empty_key
if not "%KIND%"=="key" exit /b 0
set "CONTENT="
set "FULL=HKEY_CURRENT_USER%KEY:~4%"
for /f "usebackq delims=" %%l in (`reg query "%KEY%" /s 2^>nul`) do if /i not "%%l"=="%FULL%" set "CONTENT=1"
if defined CONTENT exit /b 0
reg delete "%KEY%" /f >nul 2>&1
exit /b 0

rem :regsvr32_failure ARCH  explains regsvr32's exit code RC.
:regsvr32_failure
set "FAILED=1"
set "WHY=regsvr32 exit code %RC%"
if "%RC%"=="3" set "WHY=Windows could not load the DLL"
if "%RC%"=="4" set "WHY=the DLL lacks the registration function"
if "%RC%"=="5" set "WHY=the registration function failed; for all users this needs administrator rights"
if "%RC%"=="9009" set "WHY=Windows could not start "%REGSVR%""
echo   %1: FAILED, %WHY%
exit /b 0

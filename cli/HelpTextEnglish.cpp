// dx61x --help in English, beside the Czech text of HelpText.h (keep the two alike).
#include "HelpText.h"
#include "Language.h"

namespace dx::cli {
namespace {

// The English counterpart of kHelpText sits in an unnamed namespace. It therefore has internal
// linkage and can be reached only through HelpText() below. Like the Czech text, it is a raw
// string whose layout is printed as written. Entries, option names, exit codes and examples follow
// the Czech text one for one. The placeholder words are translated (FILE, LIST, BITS), but option
// spellings, paths and file names such as adresa-05-DX-612.dxcfg and zaloha-linky stay as in the
// Czech text. Some lines wrap at different points because the English wording is longer.
constexpr const char* kHelpTextEnglish =
    R"(Usage: dx61x [CONNECTION] [--json] [-v] COMMAND [ARGUMENTS]

Every operation of a DX-610 to DX-614 module from the command line: identification,
reading and writing the configuration, outputs, inputs, counters, status register and
restart, for scripts and commissioning.

Commands:
  identify                        the module's name and firmware version
  config [show]                   reads the module's whole configuration
  config set KEY=VALUE...         writes the settings given and reads every register
                                  written back (keys below)
  config save FILE [--note TEXT]
                                  saves the module's whole configuration to a file
                                  (docs/config-file.md); FILE - is standard output;
                                  refuses a value the file would not carry (code 1)
  config diff FILE                lists the settings in which the module and the file
                                  differ (exit code 4 when they differ)
  config load FILE [--with-communication] [--dry-run]
                                  writes to the module what differs from the file and
                                  reads every register back; communication settings only
                                  with --with-communication; --dry-run only lists what it
                                  would write; FILE of diff and load: - is standard
                                  input, a pipe will do too
  inputs [--watch [INTERVAL]]     the state of inputs DIN0 to DIN3
  outputs BITS                    sets outputs DOUT0 to DOUT3
  counters [--watch [INTERVAL]]   values and running of counters CNT0 to CNT3
  counter N start|stop|clear|preset VALUE
                                  starts, stops, clears or presets counter N (0 to 3)
  status [clear]                  reads (or clears) the status register
  restart                         restarts the module
  raw COMMAND OBJECT [D0 D1 D2 D3 D4]
                                  one transaction with the module, for experts (numbers
                                  0 to 255)
  scan [--from N] [--to N] [--speeds BD,...|all] [--parities even,odd,none|all]
       [--wait MS] [--first-speed] [--no-confirm] [--retries N]
                                  looks for modules on the line: every address of the
                                  range (default 0 to 255) at every speed (default
                                  --speed) and for Modbus RTU every parity (default
                                  --parity), the most common ones first; --wait
                                  lengthens the wait for a silent address (default by
                                  the speed); --first-speed ends at the first speed
                                  where something answers; the silent addresses are
                                  asked once more at the end (--no-confirm leaves it
                                  out, --retries N does it N times, 0 to 10); progress
                                  on standard error, Ctrl+C stops
  serve [--listen ADDRESS:PORT] [--modules LIST] [--read-only] [--allow-config]
        [--max-clients N] [--idle-timeout S]
                                  the line's modules as a Modbus TCP server (default
                                  127.0.0.1:1502, unit = module address, LIST for
                                  example 1,3-5; --allow-config allows writing the
                                  configuration registers; --idle-timeout closes a
                                  connection silent for S seconds, default 60, 0 never);
                                  SIGTERM or Ctrl+C finishes the transaction and ends
                                  with code 0 (docs/gateway.md)
  record [--interval MS] [--duration S] [--output FILE|-] [--rotate-mb N --keep K]
                                  records the inputs, the counters with their run
                                  states and the status register as CSV (with --json
                                  one JSON document a sample), row by row (default
                                  interval 1000 ms, 100 to 60000, no end, to standard
                                  output); a file that holds a recording is continued;
                                  --rotate-mb and --keep rotate K files of N MiB;
                                  SIGTERM or Ctrl+C finishes the row and ends with code 0
  overview [--addresses LIST] [--watch [INTERVAL]]
                                  the line at a glance: every module of the LIST (for
                                  example 1-16,20) in turn, address, module, firmware,
                                  inputs, counters and their running, status register,
                                  answers, failures and round-trip time; without
                                  --addresses those of the last scan in the settings
                                  file; --watch round after round (INTERVAL in ms between
                                  the starts of rounds, 1000 without it) until Ctrl+C;
                                  code 1 when a module did not answer
  config backup FOLDER [--addresses LIST] [--note TEXT]
                                  saves every module's configuration of the LIST into
                                  the FOLDER, a file adresa-05-DX-612.dxcfg per module;
                                  code 0 only when every one was saved

Connection (without these options the connection of the W_dx610 program's settings
file holds, looked for as the program does; the options given go over it; a file that
names no interface is refused):
  --lan IP[:PORT]                 LAN converter DX-1738 (UDP)
  --com N                         standard port COMN (protocol QLink-2)
  --device PATH                   a serial device (such as /dev/ttyUSB0), turned into a
                                  COM number as the drivers do
  --modbus                        protocol Modbus RTU on the serial port
  --usb                           USB converter USB-1738
  --pci                           PCI card PCI-1738
  --isa BASE                      ISA card PCI-738 at a base address (hexadecimal, e.g.
                                  300h)
  --pciu EUART                    PCI card PCI-1739U, controller EUART1 to EUART4 (1 to 4)
  --address N                     module address 0 to 255
  --speed BD                      communication speed from the table: 600, 1200, 2400,
                                  4800, 9600, 19200, 38400, 57600, 115200
  --parity even|odd|none          parity (Modbus RTU)
  --timeout MS                    the timeout for an answer in ms (1 to 65535)
  --settings FILE                 another settings file than the program's W_dx610.ini

Other options:
  --json                          the result as a JSON document with stable English
                                  keys (with --watch one document a line); each has
                                  command, ok, line and on failure error (code, source,
                                  text); schema docs/dx61x.schema.json
  -v, --verbose                   first the line (interface, device, speed, address,
                                  timeout), then every transaction on
                                  standard error: time, request words, reply words and
                                  status, duration in ms
                                  -vv also the bytes sent to the line and received
                                  from it
  --watch [INTERVAL]              (inputs, counters) a line at every change until
                                  Ctrl+C; INTERVAL in ms, without it 100 ms as in the
                                  program's window
  --lang cs|en                    language of the output: Czech or English (without
                                  the option from the environment: LANGUAGE, LC_ALL,
                                  LC_MESSAGES, LANG)
  -h, --help                      this help
  --version                       the version

BITS: four characters 0 or 1, the first character is line 0 (DIN0, DOUT0); for example
0101 switches DOUT1 and DOUT3 on.

Numbers are written in decimal (only --isa in hexadecimal).

The keys of the config set command are the keys of the configuration file
(docs/config-file.md):
  communication.address=0..255  communication.speed=BD
  communication.parity=even|odd|none  communication.protocol=qlink2|modbus
  input-negation.DIN0..DIN3=0|1  output-negation.DOUT0..DOUT3=0|1
  power-on-state.DOUT0..DOUT3=0|1  validity.period=0..255 (0 off)
  input-negation.reg36|reg39|reg42, output-negation.reg37|reg40|reg43,
  power-on-state.reg35|reg38|reg41=0..255
The older words still hold as their short forms: address, speed, parity, protocol,
  din-negation=BITS, dout-negation=BITS, power-on=BITS, validity=1..255|off
New communication parameters (communication.*) hold after the module's restart.

Exit codes:
  0   done
  1   the module or the driver reported an error (its code and text are written); or
      standard output or error did not take what was written to it
  2   wrong usage, nothing was sent (also a faulty configuration file; a file from
      another model or with a setting the firmware does not have: nothing written;
      without connection options and without a usable settings file: no connection
      chosen)
  3   a register written (or a counter's running) did not read back as it was written
  4   config diff: the module and the file differ; config load: communication
      settings differ and were left out without --with-communication
  128+N ended by signal N (130 Ctrl+C, 143 SIGTERM, 129 SIGHUP, 141 SIGPIPE): the
      transaction runs to its end, the line is released and what was done is written
      (for a write, register by register); --watch ends with code 0 after Ctrl+C and
      SIGTERM, scan with code 130 after Ctrl+C

Examples:
  dx61x identify
  dx61x --lan 127.0.0.1:47610 --address 1 config set validity.period=30 \
        power-on-state.DOUT0=1 input-negation.DIN1=1
  git show HEAD:m.dxcfg | dx61x --com 7 config diff -
  dx61x --com 7 --json counters
  dx61x --device /dev/ttyUSB0 --modbus --parity none --speed 19200 inputs --watch
  dx61x --com 7 --modbus scan --speeds all --parities all --json
  dx61x --lan 127.0.0.1:47610 serve --modules 1-4
  dx61x --lan 127.0.0.1:47610 record --interval 100 --output noc.csv --rotate-mb 50 --keep 10
  dx61x --lan 127.0.0.1:47610 overview --addresses 1-16 --watch 2000
  dx61x --lan 127.0.0.1:47610 config backup zaloha-linky --addresses 1-16
)";

} // namespace

// HelpText() makes the choice at each call by asking InEnglish(), so it returns whichever text
// matches the language that InEnglish() reports at that moment.
const char* HelpText() {
    // The Czech kHelpText comes from HelpText.h, so it is the text returned whenever InEnglish()
    // is false.
    return InEnglish() ? kHelpTextEnglish : kHelpText;
}

} // namespace dx::cli

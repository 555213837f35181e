// The text of dx61x --help, from which the manual page is made too.
#pragma once

namespace dx::cli {

inline constexpr const char* kHelpText =
    R"(Použití: dx61x [PŘIPOJENÍ] [--json] [-v] PŘÍKAZ [ARGUMENTY]

Každá operace modulu DX-610 až DX-614 z příkazové řádky: identifikace, čtení a zápis
konfigurace, výstupy, vstupy, čítače, status registr a restart, pro skripty a oživování.

Příkazy:
  identify                        jméno modulu a verze firmwaru
  config [show]                   přečte celou konfiguraci modulu
  config set KLÍČ=HODNOTA...      zapíše uvedená nastavení a každý zapsaný registr
                                  přečte zpět
  config save SOUBOR [--note TEXT]
                                  uloží celou konfiguraci modulu do souboru
                                  (docs/config-file.md)
  config diff SOUBOR              vypíše nastavení, v nichž se modul a soubor liší
  config load SOUBOR [--with-communication] [--dry-run]
                                  zapíše do modulu, co se liší od souboru, každý registr
                                  přečte zpět; komunikační nastavení jen s
                                  --with-communication; --dry-run jen vypíše, co by zapsal
  inputs [--watch [INTERVAL]]     stav vstupů DIN0 až DIN3
  outputs BITY                    nastaví výstupy DOUT0 až DOUT3
  counters [--watch [INTERVAL]]   hodnoty a běh čítačů CNT0 až CNT3
  counter N start|stop|clear|preset HODNOTA
                                  spustí, zastaví, vynuluje nebo přednastaví čítač N (0 až 3)
  status [clear]                  přečte (nebo vynuluje) status registr
  restart                         restartuje modul
  raw PŘÍKAZ OBJEKT [D0 D1 D2 D3 D4]
                                  jedna transakce s modulem, pro odborníky (čísla 0 až 255)
  scan [--from N] [--to N] [--speeds BD,...|all] [--parities even,odd,none|all]
       [--wait MS]                vyhledá moduly na lince: každou adresu rozsahu (výchozí
                                  0 až 255) při každé rychlosti (výchozí --speed) a u
                                  Modbus RTU paritě (výchozí --parity); --wait prodlouží
                                  čekání na tichou adresu (výchozí podle rychlosti);
                                  průběh na standardní chybový výstup, Ctrl+C zastaví

Připojení (bez nich platí připojení ze souboru nastavení programu W_dx610, hledaného
stejně jako program; uvedené volby se kladou přes ně):
  --lan IP[:PORT]                 LAN konvertor DX-1738 (UDP)
  --com N                         standardní port COMN (protokol QLink-2)
  --device CESTA                  sériové zařízení (například /dev/ttyUSB0), převedené na
                                  číslo COM stejně jako v ovladačích
  --modbus                        na sériovém portu protokol Modbus RTU
  --usb                           USB konvertor USB-1738
  --pci                           PCI karta PCI-1738
  --isa BÁZE                      ISA karta PCI-738 na bázové adrese (šestnáctkově, např. 300h)
  --pciu EUART                    PCI karta PCI-1739U, řadič EUART1 až EUART4 (1 až 4)
  --address N                     adresa modulu 0 až 255
  --speed BD                      komunikační rychlost z tabulky: 600, 1200, 2400, 4800,
                                  9600, 19200, 38400, 57600, 115200
  --parity even|odd|none          parita (Modbus RTU)
  --timeout MS                    čas na odpověď v ms (1 až 65535)
  --settings SOUBOR               jiný soubor nastavení než W_dx610.ini programu

Další volby:
  --json                          výsledek jako dokument JSON se stálými anglickými klíči
                                  (při --watch jeden dokument na řádek)
  -v, --verbose                   každou transakci na standardní chybový výstup: čas,
                                  slova požadavku, slova odpovědi a status, doba v ms
  --watch [INTERVAL]              (inputs, counters) řádek při každé změně až do Ctrl+C;
                                  INTERVAL v ms, bez něj 100 ms jako v okně programu
  --lang cs|en                    jazyk výpisů: čeština nebo angličtina (bez volby podle
                                  prostředí: LANGUAGE, LC_ALL, LC_MESSAGES, LANG)
  -h, --help                      tato nápověda
  --version                       verze

BITY: čtyři znaky 0 nebo 1, první znak je linka 0 (DIN0, DOUT0); například 0101
zapne DOUT1 a DOUT3.

Klíče příkazu config set:
  address=0..255  speed=BD  protocol=qlink2|modbus  parity=even|odd|none
  din-negation=BITY  dout-negation=BITY  power-on=BITY  validity=1..255|off
Nové komunikační parametry (address, speed, protocol, parity) platí po restartu modulu.

Návratové kódy:
  0   hotovo
  1   modul nebo ovladač ohlásil chybu (vypíše se její kód a text)
  2   chybné použití, nic nebylo odesláno (také vadný soubor konfigurace; soubor
      z jiného modelu nebo s nastavením, které firmware nemá: nic nezapsáno)
  3   zapsaný registr se nepřečetl zpět tak, jak byl zapsán
  130 scan zastavený Ctrl+C (vypíše, co našel)

Příklady:
  dx61x identify
  dx61x --lan 127.0.0.1:47610 --address 1 config set validity=30 power-on=1000
  dx61x --com 7 --json counters
  dx61x --device /dev/ttyUSB0 --modbus --parity none --speed 19200 inputs --watch
  dx61x --com 7 --modbus scan --speeds all --parities all --json
)";

// The help in the program's language.
const char* HelpText();

} // namespace dx::cli

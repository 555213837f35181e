// The text of dx61x --help, from which the manual page is made too.
#pragma once

namespace dx::cli {

// The Czech help text, printed unless HelpText() picks the English copy kept in
// HelpTextEnglish.cpp. It is a raw string literal, so line breaks, indentation and the backslash
// of the config set example come out exactly as written. The text begins with the usage line and
// ends with a newline before the closing delimiter. Descriptions start at a fixed column, and
// continuation lines are indented to that column. Its config save, diff and load entries describe
// the same behaviour as the comments in ConfigFileCommands.h: "-" means standard input or output,
// and a refused file gives exit code 2. Any change to one belongs in the other and in the English
// copy. Being inline constexpr, the one definition can sit in this header and be seen by every
// file that includes it.
inline constexpr const char* kHelpText =
    R"(Použití: dx61x [PŘIPOJENÍ] [--json] [-v] PŘÍKAZ [ARGUMENTY]

Každá operace modulu DX-610 až DX-614 z příkazové řádky: identifikace, čtení a zápis
konfigurace, výstupy, vstupy, čítače, status registr a restart, pro skripty a oživování.

Příkazy:
  identify                        jméno modulu a verze firmwaru
  config [show]                   přečte celou konfiguraci modulu
  config set KLÍČ=HODNOTA...      zapíše uvedená nastavení a každý zapsaný registr
                                  přečte zpět (klíče níže)
  config save SOUBOR [--note TEXT]
                                  uloží celou konfiguraci modulu do souboru
                                  (docs/config-file.md); SOUBOR - je standardní výstup;
                                  hodnotu, kterou by soubor nenesl, odmítne (kód 1)
  config diff SOUBOR              vypíše nastavení, v nichž se modul a soubor liší
                                  (návratový kód 4, když se liší)
  config load SOUBOR [--with-communication] [--dry-run]
                                  zapíše do modulu, co se liší od souboru, každý registr
                                  přečte zpět; komunikační nastavení jen s
                                  --with-communication; --dry-run jen vypíše, co by zapsal;
                                  SOUBOR u diff a load: - je standardní vstup, lze i rouru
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
       [--wait MS] [--first-speed] [--no-confirm] [--retries N]
                                  vyhledá moduly na lince: každou adresu rozsahu (výchozí
                                  0 až 255) při každé rychlosti (výchozí --speed) a u
                                  Modbus RTU paritě (výchozí --parity), nejdřív ty
                                  nejčastější; --wait prodlouží čekání na tichou adresu
                                  (výchozí podle rychlosti); --first-speed skončí u první
                                  rychlosti, kde něco odpoví; tiché adresy se na konci
                                  zeptá ještě jednou (--no-confirm vynechá, --retries N
                                  zopakuje N krát, 0 až 10); průběh na standardní
                                  chybový výstup, Ctrl+C zastaví
  serve [--listen ADRESA:PORT] [--modules SEZNAM] [--read-only] [--allow-config]
        [--max-clients N] [--idle-timeout S]
                                  moduly linky jako server Modbus TCP (výchozí
                                  127.0.0.1:1502, jednotka = adresa modulu, SEZNAM
                                  například 1,3-5; --allow-config dovolí zápis
                                  konfiguračních registrů; --idle-timeout zavře
                                  spojení, které mlčí S sekund, výchozí 60, 0 nikdy);
                                  SIGTERM nebo Ctrl+C dokončí transakci a skončí
                                  s kódem 0 (docs/gateway.md)
  record [--interval MS] [--duration S] [--output SOUBOR|-] [--rotate-mb N --keep K]
                                  zaznamenává vstupy, čítače s během a status registr
                                  jako CSV (s --json dokument JSON na vzorek), řádek po
                                  řádku (výchozí interval 1000 ms, 100 až 60000, bez
                                  konce, na standardní výstup); do souboru, který už
                                  záznam obsahuje, připisuje; --rotate-mb a --keep
                                  střídají K souborů po N MiB; SIGTERM nebo Ctrl+C
                                  dokončí řádek a skončí s kódem 0
  overview [--addresses SEZNAM] [--watch [INTERVAL]]
                                  přehled linky: každý modul SEZNAMU (například 1-16,20)
                                  po řadě, adresa, modul, firmware, vstupy, čítače a
                                  jejich běh, status registr, odpovědi, chyby a odezva;
                                  bez --addresses adresy posledního vyhledání ze souboru
                                  nastavení; --watch kolo za kolem (INTERVAL v ms mezi
                                  začátky kol, bez něj 1000) až do Ctrl+C; kód 1, když
                                  některý modul neodpověděl
  config backup SLOŽKA [--addresses SEZNAM] [--note TEXT]
                                  uloží konfiguraci každého modulu SEZNAMU do SLOŽKY,
                                  soubor adresa-05-DX-612.dxcfg na modul; kód 0 jen když
                                  se uložily všechny

Připojení (bez nich platí připojení ze souboru nastavení programu W_dx610, hledaného
stejně jako program; uvedené volby se kladou přes ně; soubor, který rozhraní neurčuje,
se odmítne):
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
                                  (při --watch jeden dokument na řádek); každý má command,
                                  ok, line a při chybě error (code, source, text); schéma
                                  docs/dx61x.schema.json
  -v, --verbose                   nejprve linku (rozhraní, zařízení, rychlost, adresa,
                                  čas na odpověď), pak každou transakci na standardní
                                  chybový výstup: čas, slova požadavku, slova odpovědi a
                                  status, doba v ms
                                  -vv navíc bajty odeslané na linku a přijaté z ní
  --watch [INTERVAL]              (inputs, counters) řádek při každé změně až do Ctrl+C;
                                  INTERVAL v ms, bez něj 100 ms jako v okně programu
  --lang cs|en                    jazyk výpisů: čeština nebo angličtina (bez volby podle
                                  prostředí: LANGUAGE, LC_ALL, LC_MESSAGES, LANG)
  -h, --help                      tato nápověda
  --version                       verze

BITY: čtyři znaky 0 nebo 1, první znak je linka 0 (DIN0, DOUT0); například 0101
zapne DOUT1 a DOUT3.

Čísla se píší desítkově (jen --isa šestnáctkově).

Klíče příkazu config set jsou klíče souboru konfigurace (docs/config-file.md):
  communication.address=0..255  communication.speed=BD
  communication.parity=even|odd|none  communication.protocol=qlink2|modbus
  input-negation.DIN0..DIN3=0|1  output-negation.DOUT0..DOUT3=0|1
  power-on-state.DOUT0..DOUT3=0|1  validity.period=0..255 (0 vypnuto)
  input-negation.reg36|reg39|reg42, output-negation.reg37|reg40|reg43,
  power-on-state.reg35|reg38|reg41=0..255
Starší slova platí dál jako jejich zkratky: address, speed, parity, protocol,
  din-negation=BITY, dout-negation=BITY, power-on=BITY, validity=1..255|off
Nové komunikační parametry (communication.*) platí po restartu modulu.

Návratové kódy:
  0   hotovo
  1   modul nebo ovladač ohlásil chybu (vypíše se její kód a text); nebo standardní
      výstup či chybový výstup nepřijal, co se do něj psalo
  2   chybné použití, nic nebylo odesláno (také vadný soubor konfigurace; soubor
      z jiného modelu nebo s nastavením, které firmware nemá: nic nezapsáno; bez
      voleb připojení a bez použitelného souboru nastavení: není zvoleno připojení)
  3   zapsaný registr (nebo běh čítače) se nepřečetl zpět tak, jak byl zapsán
  4   config diff: modul a soubor se liší; config load: komunikační nastavení se
      liší a bez --with-communication zůstala vynechána
  128+N ukončeno signálem N (130 Ctrl+C, 143 SIGTERM, 129 SIGHUP, 141 SIGPIPE):
      transakce doběhne, linka se uvolní a vypíše se, co bylo hotovo (u zápisu po
      registrech); --watch končí po Ctrl+C a SIGTERM kódem 0, scan po Ctrl+C kódem 130

Příklady:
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

// The help in the program's language.
const char* HelpText();

} // namespace dx::cli

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="cs_CZ">
<context>
    <name>QCoreApplication</name>
    <message>
        <source>Vyhledávání přerušeno - </source>
        <translation>Search interrupted - </translation>
    </message>
</context>
<context>
    <name>dx</name>
    <message>
        <source>sudá</source>
        <translation>even</translation>
    </message>
    <message>
        <source>lichá</source>
        <translation>odd</translation>
    </message>
    <message>
        <source>žádná</source>
        <translation>none</translation>
    </message>
    <message>
        <source> Konfigurace přečtena.</source>
        <translation> Configuration read.</translation>
    </message>
    <message>
        <source> Konfigurace zapsána.</source>
        <translation> Configuration written.</translation>
    </message>
    <message>
        <source> Chyba zápisu dat.</source>
        <translation> Data write error.</translation>
    </message>
    <message>
        <source> Adresa modulu musí být v rozsahu 0-255.</source>
        <translation> The module address must be in the range 0-255.</translation>
    </message>
    <message>
        <source> Chyba zadané doby platnosti (1-255s)</source>
        <translation> Error in the validity period given (1-255s)</translation>
    </message>
    <message>
        <source> Modul restartován.</source>
        <translation> Module restarted.</translation>
    </message>
    <message>
        <source>V pořádku</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Standardní COMx   (protokol QLink-2)</source>
        <translation>Standard COMx   (protocol QLink-2)</translation>
    </message>
    <message>
        <source>ISA karta PCI-738   (protokol QLink-2)</source>
        <translation>ISA card PCI-738   (protocol QLink-2)</translation>
    </message>
    <message>
        <source>PCI karta PCI-1738   (protokol QLink-2)</source>
        <translation>PCI card PCI-1738   (protocol QLink-2)</translation>
    </message>
    <message>
        <source>USB konvertor USB-1738   (protokol QLink-2)</source>
        <translation>USB converter USB-1738   (protocol QLink-2)</translation>
    </message>
    <message>
        <source>LAN konvertor DX-1738   (protokol QLink-2)</source>
        <translation>LAN converter DX-1738   (protocol QLink-2)</translation>
    </message>
    <message>
        <source>Standardní COMx   (protokol Modbus RTU)</source>
        <translation>Standard COMx   (protocol Modbus RTU)</translation>
    </message>
    <message>
        <source>PCI karta PCI-1739U   (protokol QLink-2)</source>
        <translation>PCI card PCI-1739U   (protocol QLink-2)</translation>
    </message>
    <message>
        <source> Připojení k modulu není inicializováno.</source>
        <translation> The connection to the module is not initialized.</translation>
    </message>
    <message>
        <source> Data zapsána</source>
        <translation> Data written</translation>
    </message>
    <message>
        <source>Připojení modulu dosud neinicializováno</source>
        <translation>Module connection not initialized yet</translation>
    </message>
    <message>
        <source> Čtení zastaveno.</source>
        <translation> Reading stopped.</translation>
    </message>
    <message>
        <source> Zápis zastaven.</source>
        <translation> Writing stopped.</translation>
    </message>
</context>
<context>
    <name>dx61x</name>
    <message>
        <source>--lang: jazyk %1 není cs ani en</source>
        <translation>--lang: language %1 is neither cs nor en</translation>
    </message>
    <message>
        <source>Chyba inicializace připojení - </source>
        <translation>Connection initialization error - </translation>
    </message>
    <message>
        <source>Konfigurace zapsána.</source>
        <translation>Configuration written.</translation>
    </message>
    <message>
        <source>Chyba zápisu dat.</source>
        <translation>Data write error.</translation>
    </message>
    <message>
        <source>Data zapsána</source>
        <translation>Data written</translation>
    </message>
    <message>
        <source>Modul restartován.</source>
        <translation>Module restarted.</translation>
    </message>
    <message>
        <source>Připojen modul   </source>
        <translation>Connected module   </translation>
    </message>
    <message>
        <source>Nové komunikační parametry platí po restartu modulu (dx61x restart).</source>
        <translation>New communication parameters hold after the module&apos;s restart (dx61x restart).</translation>
    </message>
    <message>
        <source>modul %1 nezná protokol Modbus (až od verze 3.00)</source>
        <translation>module %1 does not know the Modbus protocol (only from version 3.00)</translation>
    </message>
    <message>
        <source>Registr %1: zapsáno %2</source>
        <translation>Register %1: written %2</translation>
    </message>
    <message>
        <source>, přečteno </source>
        <translation>, read </translation>
    </message>
    <message>
        <source> běží</source>
        <translation> running</translation>
    </message>
    <message>
        <source> stojí</source>
        <translation> stopped</translation>
    </message>
    <message>
        <source> spuštěn</source>
        <translation> started</translation>
    </message>
    <message>
        <source> zastaven</source>
        <translation> stopped</translation>
    </message>
    <message>
        <source> vynulován</source>
        <translation> cleared</translation>
    </message>
    <message>
        <source> přednastaven na </source>
        <translation> preset to </translation>
    </message>
    <message>
        <source>Status registr </source>
        <translation>Status register </translation>
    </message>
    <message>
        <source>Status registr vynulován.</source>
        <translation>Status register cleared.</translation>
    </message>
    <message>
        <source>--watch: interval %1 není počet ms od %2 do %3</source>
        <translation>--watch: interval %1 is not a number of ms from %2 to %3</translation>
    </message>
    <message>
        <source>raw: %1 %2 není číslo 0 až 255</source>
        <translation>raw: %1 %2 is not a number 0 to 255</translation>
    </message>
    <message>
        <source>outputs: chybí stav výstupů BITY (například 0101)</source>
        <translation>outputs: the outputs&apos; state BITS is missing (for example 0101)</translation>
    </message>
    <message>
        <source>outputs: %1 nejsou čtyři znaky 0 nebo 1 (první je DOUT0, například 0101)</source>
        <translation>outputs: %1 is not four characters 0 or 1 (the first is DOUT0, for example 0101)</translation>
    </message>
    <message>
        <source>counter: číslo čítače %1 není 0 až 3</source>
        <translation>counter: counter number %1 is not 0 to 3</translation>
    </message>
    <message>
        <source>counter: akce %1 není start, stop, clear ani preset</source>
        <translation>counter: action %1 is not one of start, stop, clear or preset</translation>
    </message>
    <message>
        <source>counter preset: chybí HODNOTA</source>
        <translation>counter preset: VALUE missing</translation>
    </message>
    <message>
        <source>counter preset: hodnota %1 není číslo 0 až 4294967295</source>
        <translation>counter preset: value %1 is not a number 0 to 4294967295</translation>
    </message>
    <message>
        <source>counter %1: nadbytečný argument %2</source>
        <translation>counter %1: superfluous argument %2</translation>
    </message>
    <message>
        <source>status: %1 není clear</source>
        <translation>status: %1 is not clear</translation>
    </message>
    <message>
        <source>PŘÍKAZ</source>
        <translation>COMMAND</translation>
    </message>
    <message>
        <source>OBJEKT</source>
        <translation>OBJECT</translation>
    </message>
    <message>
        <source>raw: chybí PŘÍKAZ a OBJEKT</source>
        <translation>raw: COMMAND and OBJECT missing</translation>
    </message>
    <message>
        <source>volby --lan, --com, --device, --usb, --pci, --isa a --pciu se vylučují</source>
        <translation>the options --lan, --com, --device, --usb, --pci, --isa and --pciu exclude each other</translation>
    </message>
    <message>
        <source>--lan: UDP port %1 není 1 až 65535</source>
        <translation>--lan: UDP port %1 is not 1 to 65535</translation>
    </message>
    <message>
        <source>--lan: %1 není adresa IPv4</source>
        <translation>--lan: %1 is not an IPv4 address</translation>
    </message>
    <message>
        <source>--com: číslo portu %1 není 1 až 255</source>
        <translation>--com: port number %1 is not 1 to 255</translation>
    </message>
    <message>
        <source>--device: zařízení %1 neexistuje</source>
        <translation>--device: device %1 does not exist</translation>
    </message>
    <message>
        <source>--device: zařízení %1 nemá číslo COM; propojte ho odkazem COM&lt;n&gt; ve složce %2</source>
        <translation>--device: device %1 has no COM number; link it by a link COM&lt;n&gt; in the folder %2</translation>
    </message>
    <message>
        <source>--pciu: řadič %1 není EUART1 až EUART4 (1 až 4)</source>
        <translation>--pciu: controller %1 is not EUART1 to EUART4 (1 to 4)</translation>
    </message>
    <message>
        <source>--modbus: Modbus RTU jde jen po sériovém portu (--com nebo --device)</source>
        <translation>--modbus: Modbus RTU goes over a serial port only (--com or --device)</translation>
    </message>
    <message>
        <source>--address: adresa %1 není 0 až 255</source>
        <translation>--address: address %1 is not 0 to 255</translation>
    </message>
    <message>
        <source>--timeout: %1 není 1 až 65535 ms</source>
        <translation>--timeout: %1 is not 1 to 65535 ms</translation>
    </message>
    <message>
        <source>Upozornění: </source>
        <translation>Warning: </translation>
    </message>
    <message>
        <source>--from %1 je větší než --to %2</source>
        <translation>--from %1 is greater than --to %2</translation>
    </message>
    <message>
        <source>--parities: parita se zkouší jen s Modbus RTU (--modbus)</source>
        <translation>--parities: parity is tried with Modbus RTU only (--modbus)</translation>
    </message>
    <message>
        <source>, parita </source>
        <translation>, parity </translation>
    </message>
    <message>
        <source>adresa </source>
        <translation>address </translation>
    </message>
    <message>
        <source>  parita </source>
        <translation>  parity </translation>
    </message>
    <message>
        <source>: nalezeno modulů </source>
        <translation>: modules found </translation>
    </message>
    <message>
        <source>AKCE</source>
        <translation>ACTION</translation>
    </message>
    <message>
        <source>SOUBOR</source>
        <translation>FILE</translation>
    </message>
    <message>
        <source>HODNOTA</source>
        <translation>VALUE</translation>
    </message>
    <message>
        <source>BITY</source>
        <translation>BITS</translation>
    </message>
    <message>
        <source>KLÍČ=HODNOTA</source>
        <translation>KEY=VALUE</translation>
    </message>
    <message>
        <source>PŘÍKAZ OBJEKT</source>
        <translation>COMMAND OBJECT</translation>
    </message>
    <message>
        <source>nadbytečné nebo neznámé argumenty</source>
        <translation>superfluous or unknown arguments</translation>
    </message>
    <message>
        <source>chybí povinný argument</source>
        <translation>missing the required argument</translation>
    </message>
    <message>
        <source>nesprávný počet hodnot</source>
        <translation>wrong number of values</translation>
    </message>
    <message>
        <source>chybná hodnota</source>
        <translation>wrong value</translation>
    </message>
    <message>
        <source>neznámá volba</source>
        <translation>unknown option</translation>
    </message>
    <message>
        <source>volby nejdou dohromady</source>
        <translation>the options cannot go together</translation>
    </message>
    <message>
        <source>chybné použití</source>
        <translation>wrong usage</translation>
    </message>
    <message>
        <source>config set: chybí nastavení KLÍČ=HODNOTA</source>
        <translation>config set: setting KEY=VALUE missing</translation>
    </message>
    <message>
        <source>config set: %1 a %2 nastavují totéž</source>
        <translation>config set: %1 and %2 set the same thing</translation>
    </message>
    <message>
        <source>Nápověda: dx61x --help</source>
        <translation>Help: dx61x --help</translation>
    </message>
    <message>
        <source>chybí příkaz</source>
        <translation>command missing</translation>
    </message>
    <message>
        <source>neznámý příkaz %1</source>
        <translation>unknown command %1</translation>
    </message>
    <message>
        <source>config save -: soubor na standardní výstup nejde spojit s --json (oba by šly na standardní výstup)</source>
        <translation>config save -: a file to standard output cannot go with --json (both would go to standard output)</translation>
    </message>
    <message>
        <source>hodnota %1 klíče „Rozhraní“ není známé rozhraní</source>
        <translation>the value %1 of the key “Rozhraní” is not a known interface</translation>
    </message>
    <message>
        <source>chybí klíč „Rozhraní“ v oddílu „Připojení“</source>
        <translation>the key “Rozhraní” is missing in the section “Připojení”</translation>
    </message>
    <message>
        <source> (soubor je zřejmě v UTF-8, program ho píše v kódování Windows-1250)</source>
        <translation> (the file is apparently in UTF-8; the program writes it in the Windows-1250 encoding)</translation>
    </message>
    <message>
        <source>--settings: soubor %1 neexistuje</source>
        <translation>--settings: file %1 does not exist</translation>
    </message>
    <message>
        <source>--settings: soubor %1 nelze přečíst: %2</source>
        <translation>--settings: file %1 cannot be read: %2</translation>
    </message>
    <message>
        <source>soubor nastavení %1 neexistuje</source>
        <translation>settings file %1 does not exist</translation>
    </message>
    <message>
        <source>soubor nastavení %1 nelze přečíst: %2</source>
        <translation>settings file %1 cannot be read: %2</translation>
    </message>
    <message>
        <source>--settings: soubor %1 neurčuje připojení: %2</source>
        <translation>--settings: file %1 names no connection: %2</translation>
    </message>
    <message>
        <source>není zvoleno připojení: zadejte --lan, --com, --device, --usb, --pci, --isa nebo --pciu, nebo --settings SOUBOR (%1)</source>
        <translation>no connection chosen: give --lan, --com, --device, --usb, --pci, --isa or --pciu, or --settings FILE (%1)</translation>
    </message>
    <message>
        <source>--isa: bázová adresa %1 není 000h až FFFh</source>
        <translation>--isa: base address %1 is not 000h to FFFh</translation>
    </message>
    <message>
        <source>chyba: %1 (kód %2)</source>
        <translation>error: %1 (code %2)</translation>
    </message>
    <message>
        <source>nic nezapsáno</source>
        <translation>nothing written</translation>
    </message>
    <message>
        <source>zapsané skupiny: %1</source>
        <translation>groups written: %1</translation>
    </message>
    <message>
        <source>%1 (registr %2: zapsáno %3, přečteno %4; %5)</source>
        <translation>%1 (register %2: written %3, read %4; %5)</translation>
    </message>
    <message>
        <source>CNT%1: stav běhu se po zápisu (dvakrát) nepřečetl zpět, jak byl zapsán (běh čítačů %2)</source>
        <translation>CNT%1: the running state did not read back (twice) after the write as it was written (counters running %2)</translation>
    </message>
    <message>
        <source>přečteno registrů %1</source>
        <translation>registers read: %1</translation>
    </message>
    <message>
        <source>linka %1</source>
        <translation>line %1</translation>
    </message>
    <message>
        <source>vnitřní chyba: %1</source>
        <translation>internal error: %1</translation>
    </message>
    <message>
        <source>konfiguraci nelze uložit, %1 Soubor nebyl zapsán.</source>
        <translation>the configuration cannot be saved, %1 The file was not written.</translation>
    </message>
    <message>
        <source>soubor %1 nelze zapsat: %2</source>
        <translation>file %1 cannot be written: %2</translation>
    </message>
    <message>
        <source>Konfigurace modulu %1 uložena na standardní výstup.</source>
        <translation>Configuration of module %1 saved to standard output.</translation>
    </message>
    <message>
        <source>Konfigurace modulu %1 uložena do souboru %2.</source>
        <translation>Configuration of module %1 saved to file %2.</translation>
    </message>
    <message>
        <source>%1: v modulu %2, v souboru %3</source>
        <translation>%1: in the module %2, in the file %3</translation>
    </message>
    <message>
        <source>Modul má konfiguraci ze souboru.</source>
        <translation>The module has the file&apos;s configuration.</translation>
    </message>
    <message>
        <source>Rozdílná nastavení: %1.</source>
        <translation>Differing settings: %1.</translation>
    </message>
    <message>
        <source>Nic nebylo zapsáno.</source>
        <translation>Nothing was written.</translation>
    </message>
    <message>
        <source>Modul už má nastavení ze souboru, není co zapsat.</source>
        <translation>The module already has the file&apos;s settings, nothing to write.</translation>
    </message>
    <message>
        <source>Nic nebylo zapsáno (--dry-run).</source>
        <translation>Nothing was written (--dry-run).</translation>
    </message>
    <message>
        <source>zapsáno a ověřeno registrů %1 z %2</source>
        <translation>registers written and verified: %1 of %2</translation>
    </message>
    <message>
        <source>%1 (registr %2)</source>
        <translation>%1 (register %2)</translation>
    </message>
    <message>
        <source>Soubor %1 nelze přečíst: %2.</source>
        <translation>File %1 cannot be read: %2.</translation>
    </message>
    <message>
        <source>Soubor %1 je delší než %2 bajtů, konfigurace to není.</source>
        <translation>File %1 is longer than %2 bytes; it is not a configuration file.</translation>
    </message>
    <message>
        <source>rozhraní %1</source>
        <translation>interface %1</translation>
    </message>
    <message>
        <source>, parita %1</source>
        <translation>, parity %1</translation>
    </message>
    <message>
        <source>, adresa %1</source>
        <translation>, address %1</translation>
    </message>
    <message>
        <source>, čas na odpověď %1 ms</source>
        <translation>, timeout %1 ms</translation>
    </message>
    <message>
        <source>(kód %1)</source>
        <translation>(code %1)</translation>
    </message>
    <message>
        <source>(kód %1; linka %2)</source>
        <translation>(code %1; line %2)</translation>
    </message>
    <message>
        <source>přerušeno signálem %1</source>
        <translation>stopped by signal %1</translation>
    </message>
    <message>
        <source>%1: chybí hodnota</source>
        <translation>%1: value missing</translation>
    </message>
    <message>
        <source>%1: prázdná položka v seznamu %2</source>
        <translation>%1: empty item in the list %2</translation>
    </message>
    <message>
        <source>%1: adresa %2 není 0 až 255</source>
        <translation>%1: address %2 is not 0 to 255</translation>
    </message>
    <message>
        <source>--speeds: LAN konvertor má rychlost sběrnice nastavenou v sobě, hledá se jen podle adres</source>
        <translation>--speeds: the LAN converter has the bus speed set inside it; the scan goes by addresses only</translation>
    </message>
    <message>
        <source>--wait: %1 není 1 až 65535 ms</source>
        <translation>--wait: %1 is not 1 to 65535 ms</translation>
    </message>
    <message>
        <source>adresa %1, %2</source>
        <translation>address %1, %2</translation>
    </message>
    <message>
        <source>, uplynulo %1, zbývá asi %2</source>
        <translation>, elapsed %1, about %2 left</translation>
    </message>
    <message>
        <source>Zastaveno. Nalezené moduly: %1</source>
        <translation>Stopped. Modules found: %1</translation>
    </message>
    <message>
        <source>Hotovo. Nalezené moduly: %1</source>
        <translation>Done. Modules found: %1</translation>
    </message>
    <message>
        <source>, neidentifikované adresy: %1</source>
        <translation>, unidentified addresses: %1</translation>
    </message>
    <message>
        <source>, další rychlosti vynechány (--first-speed)</source>
        <translation>, further speeds skipped (--first-speed)</translation>
    </message>
    <message>
        <source>--modules: %1 není seznam adres 0 až 255 (například 1,3-5)</source>
        <translation>--modules: %1 is not a list of addresses 0 to 255 (for example 1,3-5)</translation>
    </message>
    <message>
        <source>--max-clients: %1 není 1 až %2</source>
        <translation>--max-clients: %1 is not 1 to %2</translation>
    </message>
    <message>
        <source>--read-only a --allow-config se vylučují</source>
        <translation>--read-only and --allow-config exclude each other</translation>
    </message>
    <message>
        <source>Upozornění: Modbus TCP nemá žádné ověření; kdokoli, kdo dosáhne na %1, může číst i zapisovat výstupy, čítače a konfiguraci modulů. Omezte přístup firewallem.</source>
        <translation>Warning: Modbus TCP has no authentication; anyone who reaches %1 can read and write the modules&apos; outputs, counters and configuration. Restrict the access by a firewall.</translation>
    </message>
    <message>
        <source>Upozornění: Modbus TCP nemá žádné ověření; kdokoli, kdo dosáhne na %1, může číst i zapisovat výstupy, čítače modulů. Omezte přístup firewallem.</source>
        <translation>Warning: Modbus TCP has no authentication; anyone who reaches %1 can read and write the modules&apos; outputs and counters. Restrict the access by a firewall.</translation>
    </message>
    <message>
        <source>Modbus TCP na %1</source>
        <translation>Modbus TCP on %1</translation>
    </message>
    <message>
        <source>ukončeno</source>
        <translation>ended</translation>
    </message>
    <message>
        <source>signál %1</source>
        <translation>signal %1</translation>
    </message>
    <message>
        <source>(ovladač nehlásí bajty na lince)</source>
        <translation>(the driver does not report the bytes on the line)</translation>
    </message>
    <message>
        <source>--listen: chybí hodnota</source>
        <translation>--listen: the value is missing</translation>
    </message>
    <message>
        <source>--idle-timeout: %1 není 0 až %2 s</source>
        <translation>--idle-timeout: %1 is not 0 to %2 s</translation>
    </message>
    <message>
        <source>--interval: %1 není 100 až 60000 ms</source>
        <translation>--interval: %1 is not 100 to 60000 ms</translation>
    </message>
    <message>
        <source>--duration: %1 není kladný počet sekund</source>
        <translation>--duration: %1 is not a positive number of seconds</translation>
    </message>
    <message>
        <source>--output: chybí soubor (nebo - pro standardní výstup)</source>
        <translation>--output: the file is missing (or - for standard output)</translation>
    </message>
    <message>
        <source>--rotate-mb a --keep patří k sobě</source>
        <translation>--rotate-mb and --keep go together</translation>
    </message>
    <message>
        <source>--rotate-mb: střídat lze jen soubory, ne standardní výstup</source>
        <translation>--rotate-mb: only files can be rotated, not standard output</translation>
    </message>
    <message>
        <source>--rotate-mb: %1 není 1 až 1000000 MiB</source>
        <translation>--rotate-mb: %1 is not 1 to 1000000 MiB</translation>
    </message>
    <message>
        <source>--keep: %1 není 1 až 1000 souborů</source>
        <translation>--keep: %1 is not 1 to 1000 files</translation>
    </message>
    <message>
        <source>%1 už obsahuje něco jiného než záznam dx61x record; zvolte jiný soubor</source>
        <translation>%1 already holds something other than a dx61x record recording; choose another file</translation>
    </message>
    <message>
        <source>standardní výstup</source>
        <translation>standard output</translation>
    </message>
    <message>
        <source>config backup: chybí složka SLOŽKA</source>
        <translation>config backup: FOLDER is missing</translation>
    </message>
    <message>
        <source>adresa %1</source>
        <translation>address %1</translation>
    </message>
    <message>
        <source>NEODPOVÍDÁ od %1 – %2</source>
        <translation>NOT ANSWERING since %1 – %2</translation>
    </message>
    <message>
        <source>  status </source>
        <translation>  status </translation>
    </message>
    <message>
        <source>  odpovědi %1  chyby %2  odezva %3 ms</source>
        <translation>  answers %1  failures %2  round trip %3 ms</translation>
    </message>
    <message>
        <source>nejsou známy adresy modulů: zadejte --addresses SEZNAM (například 1-5,8), nebo nejdříve vyhledejte moduly (dx61x scan nebo okno Vyhledání modulů); soubor nastavení %1 adresy posledního vyhledání nemá</source>
        <translation>the modules&apos; addresses are not known: give --addresses LIST (for example 1-5,8), or find the modules first (dx61x scan or the Finding modules window); the settings file %1 has no addresses of a last scan</translation>
    </message>
    <message>
        <source>%1  kolo %2: %3 modulů, %4 ms
</source>
        <translation>%1  round %2: %3 modules, %4 ms
</translation>
    </message>
    <message>
        <source>kolo: %1 modulů, %2 ms
</source>
        <translation>round: %1 modules, %2 ms
</translation>
    </message>
    <message>
        <source>--retries: %1 není 0 až 10</source>
        <translation>--retries: %1 is not 0 to 10</translation>
    </message>
    <message>
        <source>potvrzení: adresa %1, %2</source>
        <translation>confirming: address %1, %2</translation>
    </message>
    <message>
        <source>, potvrzeno znovu: %1 adres</source>
        <translation>, asked again to confirm: %1 addresses</translation>
    </message>
    <message>
        <source>zapsalo by se (--dry-run)</source>
        <translation>would be written (--dry-run)</translation>
    </message>
    <message>
        <source>%1: v modulu %2, v souboru %3 (vynecháno, zapíše se jen s --with-communication)</source>
        <translation>%1: in the module %2, in the file %3 (left out, written only with --with-communication)</translation>
    </message>
    <message>
        <source>to je standardní výstup tohoto příkazu, z něj konfiguraci číst nelze.</source>
        <translation>this is the command&apos;s own standard output, no configuration can be read from it.</translation>
    </message>
    <message>
        <source>standardní výstup nelze zapsat: %1</source>
        <translation>standard output cannot be written: %1</translation>
    </message>
    <message>
        <source>standardní výstup nelze zapsat</source>
        <translation>standard output cannot be written</translation>
    </message>
</context>
<context>
    <name>dx::AtomicFile</name>
    <message>
        <source>nejde o obyčejný soubor</source>
        <translation>it is not a regular file</translation>
    </message>
    <message>
        <source>je to odkaz na soubor jiného uživatele</source>
        <translation>it is a link to another user&apos;s file</translation>
    </message>
    <message>
        <source>je to odkaz ve složce, do které smějí zapisovat i jiní uživatelé</source>
        <translation>it is a link in a folder other users may write to</translation>
    </message>
    <message>
        <source>soubor je určen jen pro čtení</source>
        <translation>the file is read-only</translation>
    </message>
    <message>
        <source>soubor nelze použít</source>
        <translation>the file cannot be used</translation>
    </message>
</context>
<context>
    <name>dx::ConfigFile</name>
    <message>
        <source>Adresa modulu</source>
        <translation>Module address</translation>
    </message>
    <message>
        <source>Komunikační rychlost</source>
        <translation>Communication speed</translation>
    </message>
    <message>
        <source>Parita</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>Komunikační protokol</source>
        <translation>Communication protocol</translation>
    </message>
    <message>
        <source>Negace DIN</source>
        <translation>DIN negation</translation>
    </message>
    <message>
        <source>Negace DIN, registr 36</source>
        <translation>DIN negation, register 36</translation>
    </message>
    <message>
        <source>Negace DIN, registr 39</source>
        <translation>DIN negation, register 39</translation>
    </message>
    <message>
        <source>Negace DIN, registr 42</source>
        <translation>DIN negation, register 42</translation>
    </message>
    <message>
        <source>Negace DOUT</source>
        <translation>DOUT negation</translation>
    </message>
    <message>
        <source>Negace DOUT, registr 37</source>
        <translation>DOUT negation, register 37</translation>
    </message>
    <message>
        <source>Negace DOUT, registr 40</source>
        <translation>DOUT negation, register 40</translation>
    </message>
    <message>
        <source>Negace DOUT, registr 43</source>
        <translation>DOUT negation, register 43</translation>
    </message>
    <message>
        <source>Počáteční stav DOUT</source>
        <translation>DOUT power-on state</translation>
    </message>
    <message>
        <source>Počáteční stav DOUT, registr 35</source>
        <translation>DOUT power-on state, register 35</translation>
    </message>
    <message>
        <source>Počáteční stav DOUT, registr 38</source>
        <translation>DOUT power-on state, register 38</translation>
    </message>
    <message>
        <source>Počáteční stav DOUT, registr 41</source>
        <translation>DOUT power-on state, register 41</translation>
    </message>
    <message>
        <source>Doba platnosti DOUT</source>
        <translation>DOUT validity period</translation>
    </message>
    <message>
        <source>Řádek %1</source>
        <translation>Line %1</translation>
    </message>
    <message>
        <source>, klíč %1</source>
        <translation>, key %1</translation>
    </message>
    <message>
        <source>Chybí klíč %1.</source>
        <translation>Key %1 is missing.</translation>
    </message>
    <message>
        <source>hodnota %1 %2</source>
        <translation>value %1 %2</translation>
    </message>
    <message>
        <source>není 0 ani 1.</source>
        <translation>is neither 0 nor 1.</translation>
    </message>
    <message>
        <source>není celé číslo 0 až 255.</source>
        <translation>is not a whole number 0 to 255.</translation>
    </message>
    <message>
        <source>není počet sekund 1 až 255 ani 0 (vypnuto).</source>
        <translation>is not a number of seconds from 1 to 255, or 0 (off).</translation>
    </message>
    <message>
        <source>není rychlost modulu (600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200).</source>
        <translation>is not a module speed (600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200).</translation>
    </message>
    <message>
        <source>není even, odd ani none.</source>
        <translation>is not one of even, odd or none.</translation>
    </message>
    <message>
        <source>není qlink2 ani modbus.</source>
        <translation>is neither qlink2 nor modbus.</translation>
    </message>
    <message>
        <source>Řádek %1: soubor není v kódování UTF-8.</source>
        <translation>Line %1: the file is not in UTF-8.</translation>
    </message>
    <message>
        <source>Řádek %1: neúplný název oddílu.</source>
        <translation>Line %1: incomplete section name.</translation>
    </message>
    <message>
        <source>Řádek %1: řádek není ve tvaru klíč = hodnota.</source>
        <translation>Line %1: the line is not of the form key = value.</translation>
    </message>
    <message>
        <source>klíč stojí mimo oddíl.</source>
        <translation>the key stands outside a section.</translation>
    </message>
    <message>
        <source>klíč je v souboru podruhé (poprvé na řádku %1).</source>
        <translation>the key is in the file a second time (first on line %1).</translation>
    </message>
    <message>
        <source>Soubor je prázdný.</source>
        <translation>The file is empty.</translation>
    </message>
    <message>
        <source>verze formátu %1 není známá (program zná verzi %2).</source>
        <translation>format version %1 is not known (the program knows version %2).</translation>
    </message>
    <message>
        <source>není DX-610 až DX-614.</source>
        <translation>is not DX-610 to DX-614.</translation>
    </message>
    <message>
        <source>není verze ve tvaru 3.00.</source>
        <translation>is not a version of the form 3.00.</translation>
    </message>
    <message>
        <source>není datum ve tvaru 2026-12-17T10:02:03Z.</source>
        <translation>is not a date of the form 2026-12-17T10:02:03Z.</translation>
    </message>
    <message>
        <source>protokol Modbus nemá firmware %1 (má ho až firmware 3.00).</source>
        <translation>firmware %1 does not have the Modbus protocol (only firmware 3.00 and later has it).</translation>
    </message>
    <message>
        <source>neznámý klíč (soubor je možná z novější verze programu).</source>
        <translation>unknown key (the file may be from a newer version of the program).</translation>
    </message>
    <message>
        <source>Soubor %1 neexistuje.</source>
        <translation>File %1 does not exist.</translation>
    </message>
    <message>
        <source>Soubor %1 nelze přečíst: %2.</source>
        <translation>File %1 cannot be read: %2.</translation>
    </message>
    <message>
        <source>Registr %1</source>
        <translation>Register %1</translation>
    </message>
    <message>
        <source>kód </source>
        <translation>code </translation>
    </message>
    <message>
        <source>vypnuta</source>
        <translation>off</translation>
    </message>
    <message>
        <source>žádný</source>
        <translation>none</translation>
    </message>
    <message>
        <source> (bity 4–7: %1)</source>
        <translation> (bits 4–7: %1)</translation>
    </message>
    <message>
        <source>zapsáno a ověřeno</source>
        <translation>written and verified</translation>
    </message>
    <message>
        <source>chyba zápisu dat, modul vrací </source>
        <translation>data write error, the module returns </translation>
    </message>
    <message>
        <source>chyba: </source>
        <translation>error: </translation>
    </message>
    <message>
        <source>nezapsáno</source>
        <translation>not written</translation>
    </message>
    <message>
        <source>Soubor je z modulu %1, připojen je modul %2.</source>
        <translation>The file is from module %1, module %2 is connected.</translation>
    </message>
    <message>
        <source>Firmware modulu %1 nemá protokol Modbus (má ho až firmware 3.00); modul zápis protokolu odmítne.</source>
        <translation>The module&apos;s firmware %1 does not have the Modbus protocol (only firmware 3.00 and later has it); the module will refuse writing the protocol.</translation>
    </message>
    <message>
        <source>registr %1 (%2) má hodnotu %3, kterou soubor neumí zapsat: klíč %4 %5</source>
        <translation>register %1 (%2) has the value %3, which the file cannot write: key %4 %5</translation>
    </message>
    <message>
        <source>model %1 není DX-610 až DX-614, soubor by nešel nahrát.</source>
        <translation>model %1 is not DX-610 to DX-614, the file could not be loaded.</translation>
    </message>
    <message>
        <source>verze firmwaru %1 není ve tvaru 3.00.</source>
        <translation>firmware version %1 is not of the form 3.00.</translation>
    </message>
    <message>
        <source>poznámka není v kódování UTF-8.</source>
        <translation>the note is not in UTF-8 encoding.</translation>
    </message>
    <message>
        <source>soubor by nešel nahrát: %1</source>
        <translation>the file could not be loaded: %1</translation>
    </message>
    <message>
        <source>%1: hodnota %2 %3</source>
        <translation>%1: value %2 %3</translation>
    </message>
    <message>
        <source>%1, bity 4–7</source>
        <translation>%1, bits 4–7</translation>
    </message>
    <message>
        <source># Konfigurace modulu %1 (W_DX610). Popis formátu: docs/config-file.md</source>
        <translation># Configuration of module %1 (W_DX610). The format: docs/config-file.md</translation>
    </message>
</context>
<context>
    <name>dx::ConfigFileForms</name>
    <message>
        <source>Uložit konfiguraci modulu do souboru</source>
        <translation>Save module configuration to file</translation>
    </message>
    <message>
        <source>Nahrát konfiguraci ze souboru</source>
        <translation>Load configuration from file</translation>
    </message>
    <message>
        <source>Konfigurace modulu (*.dxcfg);;Všechny soubory (*)</source>
        <translation>Module configuration (*.dxcfg);;All files (*)</translation>
    </message>
</context>
<context>
    <name>dx::HelpDocument</name>
    <message>
        <source>Nenalezen soubor W_dx610_Napoveda.pdf</source>
        <translation>File W_dx610_Help.pdf not found</translation>
    </message>
    <message>
        <source>Nápovědu nelze zobrazit: v počítači není žádný program, který by otevřel dokument PDF.
Nainstalujte prohlížeč PDF (například balík evince, okular nebo qpdfview) a zvolte Nápověda znovu.

Nápověda je v souboru
</source>
        <translation>The help cannot be shown: this computer has no program that opens PDF documents.
Install a PDF viewer (for example the package evince, okular or qpdfview) and choose Help again.

The help is in the file
</translation>
    </message>
</context>
<context>
    <name>dx::InitConnection</name>
    <message>
        <source>Chyba inicializace připojení - </source>
        <translation>Connection initialization error - </translation>
    </message>
    <message>
        <source>Neplatná IP adresa</source>
        <translation>Invalid IP address</translation>
    </message>
    <message>
        <source>Neplatný UDP port</source>
        <translation>Invalid UDP port</translation>
    </message>
    <message>
        <source>Neplatný UDP timeout</source>
        <translation>Invalid UDP timeout</translation>
    </message>
    <message>
        <source>Neznámý typ rozhraní</source>
        <translation>Unknown interface type</translation>
    </message>
    <message>
        <source>Probíhá inicializace připojení</source>
        <translation>Initializing the connection</translation>
    </message>
    <message>
        <source>Připojení úspěšně inicializováno. Připojen modul   </source>
        <translation>Connection initialized successfully. Connected module   </translation>
    </message>
</context>
<context>
    <name>dx::LineOverviewWindow</name>
    <message>
        <source> Přehled linky</source>
        <translation> Line overview</translation>
    </message>
    <message>
        <source>Interval dotazování:</source>
        <translation>Polling interval:</translation>
    </message>
    <message>
        <source>Adresy:</source>
        <translation>Addresses:</translation>
    </message>
    <message>
        <source>např. 5 nebo 1-16 nebo 1-4, 9</source>
        <translation>e.g. 5 or 1-16 or 1-4, 9</translation>
    </message>
    <message>
        <source>Přidat</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Odebrat</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Připojit</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>Uložit konfigurace…</source>
        <translation>Save configurations…</translation>
    </message>
    <message>
        <source>Zastavit</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Zavřít</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Přehled nemá žádné moduly: zadejte adresy a klikněte na Přidat, nebo nejdříve vyhledejte moduly v dialogu Připojení.</source>
        <translation>The overview has no modules: type addresses and click Add, or find the modules first in the Connection dialog.</translation>
    </message>
    <message>
        <source>Kolo: dosud neproběhlo</source>
        <translation>Round: none yet</translation>
    </message>
    <message>
        <source>Linku nelze otevřít: není určeno připojení.</source>
        <translation>The line cannot be opened: no connection is given.</translation>
    </message>
    <message>
        <source>Linku nelze otevřít: %1</source>
        <translation>The line cannot be opened: %1</translation>
    </message>
    <message>
        <source>Kolo: %1 ms, modulů %2</source>
        <translation>Round: %1 ms, %2 modules</translation>
    </message>
    <message>
        <source>Seznam adres nelze uložit do souboru nastavení: %1</source>
        <translation>The list of addresses cannot be saved in the settings file: %1</translation>
    </message>
    <message>
        <source>Adresy nelze přidat: %1</source>
        <translation>The addresses cannot be added: %1</translation>
    </message>
    <message>
        <source>Připojuje se modul na adrese %1…</source>
        <translation>Connecting the module at address %1…</translation>
    </message>
    <message>
        <source>Složka pro konfigurace modulů</source>
        <translation>Folder for the modules&apos; configurations</translation>
    </message>
    <message>
        <source>Přehled nemá žádné moduly k uložení.</source>
        <translation>The overview has no modules to save.</translation>
    </message>
    <message>
        <source>Ukládají se konfigurace modulů do složky %1…</source>
        <translation>Saving the modules&apos; configurations into the folder %1…</translation>
    </message>
</context>
<context>
    <name>dx::OverviewModel</name>
    <message>
        <source> běží</source>
        <translation> runs</translation>
    </message>
    <message>
        <source> stojí</source>
        <translation> stopped</translation>
    </message>
    <message>
        <source>neodpovídá od %1</source>
        <translation>not answering since %1</translation>
    </message>
    <message>
        <source>čeká</source>
        <translation>waiting</translation>
    </message>
    <message>
        <source>v pořádku</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Adresa</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>Modul</source>
        <translation>Module</translation>
    </message>
    <message>
        <source>Firmware</source>
        <translation>Firmware</translation>
    </message>
    <message>
        <source>DIN0–3</source>
        <translation>DIN0–3</translation>
    </message>
    <message>
        <source>Status registr</source>
        <translation>Status register</translation>
    </message>
    <message>
        <source>Stav</source>
        <translation>State</translation>
    </message>
    <message>
        <source>Odpovědi</source>
        <translation>Answers</translation>
    </message>
    <message>
        <source>Chyby</source>
        <translation>Failures</translation>
    </message>
    <message>
        <source>Odezva [ms]</source>
        <translation>Round trip [ms]</translation>
    </message>
    <message>
        <source>Poslední chyba</source>
        <translation>Last failure</translation>
    </message>
</context>
<context>
    <name>dx::SampleCsv</name>
    <message>
        <source>řádek nemá 15 polí záznamu</source>
        <translation>the row does not have the recording&apos;s 15 fields</translation>
    </message>
    <message>
        <source>čas není ve tvaru 2026-01-31T23:59:59.000+01:00</source>
        <translation>the time is not of the form 2026-01-31T23:59:59.000+01:00</translation>
    </message>
    <message>
        <source>řádek s chybou má i hodnoty</source>
        <translation>a row with an error has values too</translation>
    </message>
    <message>
        <source>chyba nezačíná svým kódem</source>
        <translation>the error does not start with its code</translation>
    </message>
    <message>
        <source>vstup nebo chod čítače není 0 ani 1</source>
        <translation>an input or a counter&apos;s run state is neither 0 nor 1</translation>
    </message>
    <message>
        <source>čítač není číslo 0 až 4294967295</source>
        <translation>a counter is not a number 0 to 4294967295</translation>
    </message>
    <message>
        <source>status není 0x a 8 šestnáctkových číslic</source>
        <translation>the status is not 0x and 8 hex digits</translation>
    </message>
    <message>
        <source>soubor je prázdný</source>
        <translation>the file is empty</translation>
    </message>
    <message>
        <source>první řádek není hlavička záznamu dx61x record</source>
        <translation>the first line is not the header of a dx61x record recording</translation>
    </message>
</context>
<context>
    <name>dx::SaveFailure</name>
    <message>
        <source>Nastavení programu nelze uložit do souboru
%1

Důvod: %2.</source>
        <translation>The program&apos;s settings cannot be saved to the file
%1

Reason: %2.</translation>
    </message>
</context>
<context>
    <name>dx::ScanDialog</name>
    <message>
        <source> Vyhledání modulů</source>
        <translation> Finding modules</translation>
    </message>
    <message>
        <source>Rozhraní: </source>
        <translation>Interface: </translation>
    </message>
    <message>
        <source>podle rychlosti</source>
        <translation>by the speed</translation>
    </message>
    <message>
        <source>Adresa</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>Rychlost</source>
        <translation>Speed</translation>
    </message>
    <message>
        <source>Parita</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>Modul</source>
        <translation>Module</translation>
    </message>
    <message>
        <source>Verze firmwaru</source>
        <translation>Firmware version</translation>
    </message>
    <message>
        <source>čeká se %1 ms</source>
        <translation>waits %1 ms</translation>
    </message>
    <message>
        <source>čeká se %1 až %2 ms podle rychlosti</source>
        <translation>waits %1 to %2 ms by the speed</translation>
    </message>
    <message>
        <source>Počáteční adresa je větší než koncová</source>
        <translation>The first address is greater than the last</translation>
    </message>
    <message>
        <source>Zvolte alespoň jednu rychlost</source>
        <translation>Select at least one speed</translation>
    </message>
    <message>
        <source>Zvolte alespoň jednu paritu</source>
        <translation>Select at least one parity</translation>
    </message>
    <message>
        <source>Otevřené připojení bylo uzavřeno. </source>
        <translation>The open connection was closed. </translation>
    </message>
    <message>
        <source>Probíhá vyhledávání</source>
        <translation>Searching</translation>
    </message>
    <message>
        <source>Adresa %1, %2</source>
        <translation>Address %1, %2</translation>
    </message>
    <message>
        <source>, parita %1</source>
        <translation>, parity %1</translation>
    </message>
    <message>
        <source>Uplynulo %1, zbývá asi %2</source>
        <translation>Elapsed %1, about %2 left</translation>
    </message>
    <message>
        <source>Uplynulo %1</source>
        <translation>Elapsed %1</translation>
    </message>
    <message>
        <source>Hotovo. Nalezené moduly: </source>
        <translation>Done. Modules found: </translation>
    </message>
    <message>
        <source>Zastaveno. Nalezené moduly: </source>
        <translation>Stopped. Modules found: </translation>
    </message>
    <message>
        <source>Připojení uzavřeno – linku převzalo vyhledání modulů; připojení znovu inicializujte</source>
        <translation>Connection closed – the module search took over the line; initialize the connection again</translation>
    </message>
    <message>
        <source>Připojení zůstává otevřené – vyhledání modulů nemohlo otevřít linku</source>
        <translation>The connection stays open – the module search could not open the line</translation>
    </message>
    <message>
        <source>vš&amp;echny</source>
        <translation>a&amp;ll</translation>
    </message>
    <message>
        <source>Skončit u prv&amp;ní rychlosti, kde moduly odpovídají</source>
        <translation>Stop at the first speed where modules a&amp;nswer</translation>
    </message>
    <message>
        <source>Moduly jedné sběrnice mají společnou rychlost. Nehodí se při hledání jednoho modulu nastaveného jinak než ostatní.</source>
        <translation>The modules of one bus share one speed. Not suited to finding a single module set up differently from the others.</translation>
    </message>
    <message>
        <source>LAN konvertor má rychlost sběrnice nastavenou v sobě: hledá se jen podle adres</source>
        <translation>The LAN converter keeps the bus speed itself: the search goes by address only</translation>
    </message>
    <message>
        <source>&amp;Parity</source>
        <translation>&amp;Parity</translation>
    </message>
    <message>
        <source>&amp;Spustit</source>
        <translation>&amp;Start</translation>
    </message>
    <message>
        <source>&amp;Zastavit</source>
        <translation>St&amp;op</translation>
    </message>
    <message>
        <source>Nalezené moduly</source>
        <translation>Modules found</translation>
    </message>
    <message>
        <source>Po&amp;užít</source>
        <translation>&amp;Use</translation>
    </message>
    <message>
        <source>Za&amp;vřít</source>
        <translation>&amp;Close</translation>
    </message>
    <message>
        <source>&amp;do</source>
        <translation>&amp;to</translation>
    </message>
    <message>
        <source>Adresy do</source>
        <translation>Addresses to</translation>
    </message>
    <message>
        <source>Adresy &amp;od</source>
        <translation>Addresses &amp;from</translation>
    </message>
    <message>
        <source>&amp;Rychlosti</source>
        <translation>Spee&amp;ds</translation>
    </message>
    <message>
        <source>Čekání na tichou &amp;adresu</source>
        <translation>&amp;Wait for a silent address</translation>
    </message>
    <message>
        <source>odpovídá, ale nelze ji identifikovat – %1</source>
        <translation>answers, but cannot be identified – %1</translation>
    </message>
    <message>
        <source>, neidentifikované adresy: %1</source>
        <translation>, unidentified addresses: %1</translation>
    </message>
    <message>
        <source>. Další rychlosti vynechány.</source>
        <translation>. Further speeds skipped.</translation>
    </message>
    <message>
        <source>Přehled linky…</source>
        <translation>Line overview…</translation>
    </message>
    <message>
        <source>&amp;Tiché adresy na konci ověřit ještě jednou</source>
        <translation>As&amp;k the silent addresses once more at the end</translation>
    </message>
    <message>
        <source>Jedna ztracená odpověď tak neztratí modul. Stojí jeden průchod adres při jedné rychlosti navíc.</source>
        <translation>So one lost answer does not lose a module. It costs one more pass over the addresses at one speed.</translation>
    </message>
    <message>
        <source>Ověření (%1 z %2) – adresa %3, %4</source>
        <translation>Confirming (%1 of %2) – address %3, %4</translation>
    </message>
</context>
<context>
    <name>dx::SystemErrorText</name>
    <message>
        <source>přístup odepřen</source>
        <translation>access denied</translation>
    </message>
    <message>
        <source>disk je plný</source>
        <translation>the disk is full</translation>
    </message>
    <message>
        <source>disk je určen jen pro čtení</source>
        <translation>the disk is read-only</translation>
    </message>
    <message>
        <source>soubor je příliš velký</source>
        <translation>the file is too large</translation>
    </message>
    <message>
        <source>v cestě souboru není obyčejný soubor</source>
        <translation>the file&apos;s path holds no regular file</translation>
    </message>
    <message>
        <source>v cestě souboru je složka</source>
        <translation>the file&apos;s path holds a folder</translation>
    </message>
    <message>
        <source>část cesty k souboru není složka</source>
        <translation>part of the file&apos;s path is not a folder</translation>
    </message>
    <message>
        <source>složka pro soubor neexistuje</source>
        <translation>the folder for the file does not exist</translation>
    </message>
    <message>
        <source>cesta k souboru je příliš dlouhá</source>
        <translation>the file&apos;s path is too long</translation>
    </message>
    <message>
        <source>cesta k souboru má příliš mnoho odkazů</source>
        <translation>the file&apos;s path has too many links</translation>
    </message>
    <message>
        <source>chyba čtení nebo zápisu na disku</source>
        <translation>disk read or write error</translation>
    </message>
    <message>
        <source>soubor používá jiný program</source>
        <translation>another program uses the file</translation>
    </message>
    <message>
        <source>program má otevřeno příliš mnoho souborů</source>
        <translation>the program has too many files open</translation>
    </message>
    <message>
        <source>systém má otevřeno příliš mnoho souborů</source>
        <translation>the system has too many files open</translation>
    </message>
    <message>
        <source>nedostatek paměti</source>
        <translation>not enough memory</translation>
    </message>
    <message>
        <source>souborový systém tento zápis nedovoluje</source>
        <translation>the file system does not allow this write</translation>
    </message>
    <message>
        <source>soubor tohoto jména už existuje</source>
        <translation>a file of this name exists already</translation>
    </message>
    <message>
        <source>cíl leží na jiném disku</source>
        <translation>the target is on another disk</translation>
    </message>
    <message>
        <source>zařízení neexistuje</source>
        <translation>the device does not exist</translation>
    </message>
    <message>
        <source>prostředek je dočasně nedostupný</source>
        <translation>the resource is temporarily unavailable</translation>
    </message>
    <message>
        <source>operace byla přerušena</source>
        <translation>the operation was interrupted</translation>
    </message>
    <message>
        <source>druhá strana spojení skončila</source>
        <translation>the other end of the connection has ended</translation>
    </message>
    <message>
        <source>složka není prázdná</source>
        <translation>the folder is not empty</translation>
    </message>
    <message>
        <source>hodnota je příliš velká</source>
        <translation>the value is too large</translation>
    </message>
    <message>
        <source>byla překročena disková kvóta</source>
        <translation>the disk quota was exceeded</translation>
    </message>
    <message>
        <source>výstup je zavřený</source>
        <translation>the output is closed</translation>
    </message>
    <message>
        <source>adresa už je používána</source>
        <translation>the address is already in use</translation>
    </message>
    <message>
        <source>adresa na tomto počítači není</source>
        <translation>the address is not on this computer</translation>
    </message>
    <message>
        <source>spojení bylo odmítnuto</source>
        <translation>the connection was refused</translation>
    </message>
    <message>
        <source>síť je nedostupná</source>
        <translation>the network is unreachable</translation>
    </message>
    <message>
        <source>počítač je nedostupný</source>
        <translation>the computer is unreachable</translation>
    </message>
    <message>
        <source>vypršel časový limit</source>
        <translation>the time limit ran out</translation>
    </message>
    <message>
        <source>zpráva je příliš dlouhá</source>
        <translation>the message is too long</translation>
    </message>
</context>
<context>
    <name>dx::TConfigDialog</name>
    <message>
        <source> Probíhá čtení konfigurace z modulu (%1 %)</source>
        <translation> Reading the configuration from the module (%1 %)</translation>
    </message>
    <message>
        <source> Probíhá zápis konfigurace do modulu (%1 %)</source>
        <translation> Writing the configuration to the module (%1 %)</translation>
    </message>
    <message>
        <source>Zapsat</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>Přečíst</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>dx::TForm1</name>
    <message>
        <source>DX-610 - nastavení modulu</source>
        <translation>DX-610 - module settings</translation>
    </message>
    <message>
        <source> DX-610, 611, 612, 613, 614  -  nastavení modulu</source>
        <translation> DX-610, 611, 612, 613, 614  -  module settings</translation>
    </message>
    <message>
        <source> Nelze vytvořit datové struktury programu</source>
        <translation> Cannot create the program&apos;s data structures</translation>
    </message>
    <message>
        <source> Modul</source>
        <translation> Module</translation>
    </message>
    <message>
        <source> Adresa</source>
        <translation> Address</translation>
    </message>
    <message>
        <source> Rychlost</source>
        <translation> Speed</translation>
    </message>
    <message>
        <source>&amp;Připojení</source>
        <translation>&amp;Connection</translation>
    </message>
    <message>
        <source>&amp;Nastavení</source>
        <translation>&amp;Settings</translation>
    </message>
    <message>
        <source>Adresa, rychlost</source>
        <translation>Address, speed</translation>
    </message>
    <message>
        <source>Digitální vstupy</source>
        <translation>Digital inputs</translation>
    </message>
    <message>
        <source>Digitální výstupy</source>
        <translation>Digital outputs</translation>
    </message>
    <message>
        <source>Restart modulu</source>
        <translation>Module restart</translation>
    </message>
    <message>
        <source>Uložit konfiguraci modulu do souboru…</source>
        <translation>Save module configuration to file…</translation>
    </message>
    <message>
        <source>Nahrát konfiguraci ze souboru do modulu…</source>
        <translation>Load configuration from file to module…</translation>
    </message>
    <message>
        <source>&amp;Okamžité hodnoty</source>
        <translation>&amp;Live values</translation>
    </message>
    <message>
        <source>Čítače</source>
        <translation>Counters</translation>
    </message>
    <message>
        <source>Status registr</source>
        <translation>Status register</translation>
    </message>
    <message>
        <source>&amp;Konec</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>Nápo&amp;věda</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>O programu</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Nápověda</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>&amp;Diagnostika</source>
        <translation>&amp;Diagnostics</translation>
    </message>
    <message>
        <source>Záznam komunikace</source>
        <translation>Traffic log</translation>
    </message>
    <message>
        <source> Modul  </source>
        <translation> Module  </translation>
    </message>
    <message>
        <source> Adresa  </source>
        <translation> Address  </translation>
    </message>
    <message>
        <source> Rychlost  </source>
        <translation> Speed  </translation>
    </message>
    <message>
        <source>Bd</source>
        <extracomment>The unit after the speed&apos;s number: Czech writes it without a blank (&quot;9600Bd&quot;).</extracomment>
        <translation> Bd</translation>
    </message>
    <message>
        <source>Průběh hodnot</source>
        <translation>Trends</translation>
    </message>
    <message>
        <source>Přehled linky</source>
        <translation>Line overview</translation>
    </message>
    <message>
        <source>Soubor %1 nebyl načten, konfigurace modulu to není:
%2</source>
        <translation>The file %1 was not loaded, it is not a module configuration:
%2</translation>
    </message>
</context>
<context>
    <name>dx::TForm11</name>
    <message>
        <source> Okamžité hodnoty digitálních vstupů</source>
        <translation> Live values of digital inputs</translation>
    </message>
</context>
<context>
    <name>dx::TForm15</name>
    <message>
        <source> Status registr</source>
        <translation> Status register</translation>
    </message>
    <message>
        <source>Vynulovat</source>
        <translation>Clear</translation>
    </message>
</context>
<context>
    <name>dx::TForm9</name>
    <message>
        <source> Zápis na digitální výstupy</source>
        <translation> Writing digital outputs</translation>
    </message>
    <message>
        <source>Zapsat</source>
        <translation>Write</translation>
    </message>
</context>
<context>
    <name>dx::TFormNahrajKonfiguraci</name>
    <message>
        <source> Nahrání konfigurace ze souboru do modulu</source>
        <translation> Loading configuration from file to module</translation>
    </message>
    <message>
        <source>Soubor: žádný</source>
        <translation>File: none</translation>
    </message>
    <message>
        <source>Nastavení</source>
        <translation>Setting</translation>
    </message>
    <message>
        <source>V modulu</source>
        <translation>In the module</translation>
    </message>
    <message>
        <source>V souboru</source>
        <translation>In the file</translation>
    </message>
    <message>
        <source>Změna</source>
        <translation>Change</translation>
    </message>
    <message>
        <source>Zapsat i komunikační nastavení (adresa, rychlost, parita, protokol)</source>
        <translation>Write the communication settings too (address, speed, parity, protocol)</translation>
    </message>
    <message>
        <source>Otevřít soubor…</source>
        <translation>Open file…</translation>
    </message>
    <message>
        <source>Zapsat</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>Zastavit</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Zavřít</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Soubor: %1 — odmítnut, nic se nezapíše.</source>
        <translation>File: %1 — refused, nothing will be written.</translation>
    </message>
    <message>
        <source>Soubor: %1
Modul %2, firmware %3, přečteno %4</source>
        <translation>File: %1
Module %2, firmware %3, read %4</translation>
    </message>
    <message>
        <source>
Poznámka: </source>
        <translation>
Note: </translation>
    </message>
    <message>
        <source> Nejprve otevřete soubor konfigurace.</source>
        <translation> Open a configuration file first.</translation>
    </message>
    <message>
        <source> Modul už má nastavení ze souboru, není co zapsat.</source>
        <translation> The module already has the file&apos;s settings, nothing to write.</translation>
    </message>
    <message>
        <source>
Zapsat přesto?</source>
        <translation>
Write anyway?</translation>
    </message>
    <message>
        <source> Zápis zrušen, do modulu se nic nezapsalo.</source>
        <translation> Writing cancelled, nothing was written to the module.</translation>
    </message>
    <message>
        <source> Rozdílná nastavení: %1.</source>
        <translation> Differing settings: %1.</translation>
    </message>
    <message>
        <source>Nové komunikační nastavení platí až po restartu modulu. Po restartu modul odpovídá jen s novým nastavením (adresa %1, %2): připojení je pak třeba znovu inicializovat.

Restartovat modul nyní?</source>
        <translation>New communication settings hold only after the module&apos;s restart. After the restart the module answers only under the new settings (address %1, %2): the connection must then be initialized again.

Restart the module now?</translation>
    </message>
    <message>
        <source> Nové komunikační nastavení platí po restartu.</source>
        <translation> New communication settings hold after a restart.</translation>
    </message>
    <message>
        <source> Inicializujte připojení znovu.</source>
        <translation> Initialize the connection again.</translation>
    </message>
    <message>
        <source>≠ vynechá se</source>
        <translation>≠ left out</translation>
    </message>
    <message>
        <source>≠ zapíše se</source>
        <translation>≠ to be written</translation>
    </message>
    <message>
        <source>Nastavení v modulu a v souboru</source>
        <translation>Settings in the module and in the file</translation>
    </message>
    <message>
        <source>Výsledek zápisu</source>
        <translation>Result of writing</translation>
    </message>
</context>
<context>
    <name>dx::TFormNastavAdr</name>
    <message>
        <source> Nastavení komunikační adresy a rychlosti</source>
        <translation> Communication address and speed settings</translation>
    </message>
    <message>
        <source>Komunikační protokol</source>
        <translation>Communication protocol</translation>
    </message>
    <message>
        <source>Adresa modulu</source>
        <translation>Module address</translation>
    </message>
    <message>
        <source>Komunikační rychlost</source>
        <translation>Communication speed</translation>
    </message>
    <message>
        <source>Parita</source>
        <translation>Parity</translation>
    </message>
</context>
<context>
    <name>dx::TFormNastavDIN</name>
    <message>
        <source> Nastavení digitálních vstupů</source>
        <translation> Digital input settings</translation>
    </message>
    <message>
        <source> Negace DIN </source>
        <translation> DIN negation </translation>
    </message>
</context>
<context>
    <name>dx::TFormNastavDOUT</name>
    <message>
        <source> Nastavení digitálních výstupů</source>
        <translation> Digital output settings</translation>
    </message>
    <message>
        <source> Počáteční stav DOUT </source>
        <translation> DOUT power-on state </translation>
    </message>
    <message>
        <source> Negace DOUT </source>
        <translation> DOUT negation </translation>
    </message>
    <message>
        <source>Povolit dobu platnosti digitálních výstupů DOUT</source>
        <translation>Enable the validity period of digital outputs DOUT</translation>
    </message>
    <message>
        <source>Doba platnosti [1-255s]</source>
        <translation>Validity period [1-255s]</translation>
    </message>
</context>
<context>
    <name>dx::TFormOProgramu</name>
    <message>
        <source> O programu</source>
        <translation> About</translation>
    </message>
    <message>
        <source>Verze  </source>
        <translation>Version  </translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>dx::TFormOkamCNT</name>
    <message>
        <source> Okamžité hodnoty čítačů</source>
        <translation> Live values of counters</translation>
    </message>
    <message>
        <source>Aktuální hodnota</source>
        <translation>Current value</translation>
    </message>
    <message>
        <source>Přednastavení</source>
        <translation>Preset</translation>
    </message>
    <message>
        <source>Vynulovat</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Nastavit</source>
        <translation>Set</translation>
    </message>
    <message>
        <source> Chyba hodnoty přednastavení CNT%1</source>
        <translation> Error in the preset value of CNT%1</translation>
    </message>
    <message>
        <source>Přednastavení CNT%1</source>
        <translation>Preset CNT%1</translation>
    </message>
</context>
<context>
    <name>dx::TFormPorty</name>
    <message>
        <source>Stálý název</source>
        <translation>Stable name</translation>
    </message>
    <message>
        <source>Zařízení</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>Výrobce</source>
        <translation>Manufacturer</translation>
    </message>
    <message>
        <source>Výrobek</source>
        <translation>Product</translation>
    </message>
    <message>
        <source>Sériové číslo</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>Ovladač</source>
        <translation>Driver</translation>
    </message>
    <message>
        <source>Stav</source>
        <translation>State</translation>
    </message>
    <message>
        <source>Sériové porty</source>
        <translation>Serial ports</translation>
    </message>
    <message>
        <source>Obnovit</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>Vybrat</source>
        <translation>Select</translation>
    </message>
    <message>
        <source>Zrušit</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Nenalezen žádný sériový port.</source>
        <translation>No serial port found.</translation>
    </message>
    <message>
        <source>Vyberte port v seznamu.</source>
        <translation>Select a port in the list.</translation>
    </message>
</context>
<context>
    <name>dx::TFormPripojeni</name>
    <message>
        <source> Připojení modulu</source>
        <translation> Module connection</translation>
    </message>
    <message>
        <source>Seznam sériových portů</source>
        <translation>List of serial ports</translation>
    </message>
    <message>
        <source>Inicializace připojení</source>
        <translation>Initialize connection</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Vyhledat moduly…</source>
        <translation>Find modules…</translation>
    </message>
    <message>
        <source>Komunikační rozhraní</source>
        <translation>Communication interface</translation>
    </message>
    <message>
        <source>Adresa připojeného modulu</source>
        <translation>Address of the connected module</translation>
    </message>
    <message>
        <source>Komunikační rychlost</source>
        <translation>Communication speed</translation>
    </message>
    <message>
        <source>Status připojení</source>
        <translation>Connection status</translation>
    </message>
    <message>
        <source>Číslo portu COMx</source>
        <translation>COMx port number</translation>
    </message>
    <message>
        <source>Parita</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>Bázová adresa PCI-738</source>
        <translation>PCI-738 base address</translation>
    </message>
    <message>
        <source>IP adresa</source>
        <translation>IP address</translation>
    </message>
    <message>
        <source>UDP port</source>
        <translation>UDP port</translation>
    </message>
    <message>
        <source>UDP timeout</source>
        <translation>UDP timeout</translation>
    </message>
    <message>
        <source>Řadič EUART</source>
        <translation>EUART controller</translation>
    </message>
</context>
<context>
    <name>dx::TFormRestartModulu</name>
    <message>
        <source> Restart modulu</source>
        <translation> Module restart</translation>
    </message>
    <message>
        <source>Opravdu chcete restartovat modul?</source>
        <translation>Do you really want to restart the module?</translation>
    </message>
    <message>
        <source>Restartovat</source>
        <translation>Restart</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>dx::TFormUlozKonfiguraci</name>
    <message>
        <source> Uložení konfigurace modulu do souboru</source>
        <translation> Saving module configuration to file</translation>
    </message>
    <message>
        <source>Poznámka do souboru:</source>
        <translation>Note for the file:</translation>
    </message>
    <message>
        <source>Uložit do souboru…</source>
        <translation>Save to file…</translation>
    </message>
    <message>
        <source>Zastavit</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Zavřít</source>
        <translation>Close</translation>
    </message>
    <message>
        <source> Konfigurace přečtena, do souboru neuložena.</source>
        <translation> Configuration read, not saved to the file.</translation>
    </message>
    <message>
        <source> Soubor %1 nelze zapsat: %2</source>
        <translation> File %1 cannot be written: %2</translation>
    </message>
    <message>
        <source> Konfigurace uložena do souboru %1.</source>
        <translation> Configuration saved to file %1.</translation>
    </message>
</context>
<context>
    <name>dx::TrafficLog</name>
    <message>
        <source>čtení vstupů</source>
        <translation>read inputs</translation>
    </message>
    <message>
        <source>zápis výstupů</source>
        <translation>write outputs</translation>
    </message>
    <message>
        <source>čtení čítače CNT%1</source>
        <translation>read counter CNT%1</translation>
    </message>
    <message>
        <source>předvolba čítače CNT%1</source>
        <translation>preset counter CNT%1</translation>
    </message>
    <message>
        <source>čtení běhu čítačů</source>
        <translation>read counters running</translation>
    </message>
    <message>
        <source>spuštění/zastavení čítačů</source>
        <translation>start/stop counters</translation>
    </message>
    <message>
        <source>nulování čítačů</source>
        <translation>clear counters</translation>
    </message>
    <message>
        <source>restart modulu</source>
        <translation>module restart</translation>
    </message>
    <message>
        <source>čtení objektu </source>
        <translation>read object </translation>
    </message>
    <message>
        <source>zápis objektu </source>
        <translation>write object </translation>
    </message>
    <message>
        <source>čtení status registru</source>
        <translation>read status register</translation>
    </message>
    <message>
        <source>nulování status registru</source>
        <translation>clear status register</translation>
    </message>
    <message>
        <source>čtení registru </source>
        <translation>read register </translation>
    </message>
    <message>
        <source>zápis registru </source>
        <translation>write register </translation>
    </message>
    <message>
        <source>identifikace </source>
        <translation>identification </translation>
    </message>
    <message>
        <source>příkaz %1, objekt %2</source>
        <translation>command %1, object %2</translation>
    </message>
    <message>
        <source>rozhraní </source>
        <translation>interface </translation>
    </message>
    <message>
        <source>Transakcí: %1   chyby: %2 (časový limit %3, vadná odpověď %4, stav modulu %5, jiné %6)   odezva průměr %7 ms, nejhorší %8 ms   %9 transakcí/s</source>
        <translation>Transactions: %1   errors: %2 (timeout %3, bad reply %4, module status %5, other %6)   response mean %7 ms, worst %8 ms   %9 transactions/s</translation>
    </message>
    <message>
        <source>   vypadlo nejstarších: </source>
        <translation>   oldest dropped: </translation>
    </message>
    <message>
        <source>Čas</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>Rozhraní</source>
        <translation>Interface</translation>
    </message>
    <message>
        <source>Adresa</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>Příkaz</source>
        <translation>Command</translation>
    </message>
    <message>
        <source>Data požadavku</source>
        <translation>Request data</translation>
    </message>
    <message>
        <source>Stav</source>
        <translation>State</translation>
    </message>
    <message>
        <source>Data odpovědi</source>
        <translation>Reply data</translation>
    </message>
    <message>
        <source>Odezva (ms)</source>
        <translation>Response (ms)</translation>
    </message>
    <message>
        <source>Slova požadavku</source>
        <translation>Request words</translation>
    </message>
    <message>
        <source>Slova odpovědi</source>
        <translation>Reply words</translation>
    </message>
    <message>
        <source>v pořádku</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>časový limit</source>
        <translation>timeout</translation>
    </message>
    <message>
        <source>vadná odpověď</source>
        <translation>bad reply</translation>
    </message>
    <message>
        <source>stav modulu</source>
        <translation>module status</translation>
    </message>
    <message>
        <source>jiné</source>
        <translation>other</translation>
    </message>
    <message>
        <source>čtení objektu</source>
        <translation>read object</translation>
    </message>
    <message>
        <source>zápis objektu</source>
        <translation>write object</translation>
    </message>
    <message>
        <source>čtení registru</source>
        <translation>read register</translation>
    </message>
    <message>
        <source>zápis registru</source>
        <translation>write register</translation>
    </message>
    <message>
        <source>identifikace</source>
        <translation>identification</translation>
    </message>
    <message>
        <source> … (celkem %1 B)</source>
        <translation> … (%1 B in all)</translation>
    </message>
    <message>
        <source>(nic)</source>
        <translation>(nothing)</translation>
    </message>
    <message>
        <source>[předtím: %1] </source>
        <translation>[before: %1] </translation>
    </message>
    <message>
        <source>Mezera (ms)</source>
        <translation>Gap (ms)</translation>
    </message>
    <message>
        <source>Odesláno na linku</source>
        <translation>Sent to the line</translation>
    </message>
    <message>
        <source>Přijato z linky</source>
        <translation>Received from the line</translation>
    </message>
</context>
<context>
    <name>dx::TrafficLogWindow</name>
    <message>
        <source>Záznam komunikace</source>
        <translation>Traffic log</translation>
    </message>
    <message>
        <source>Pozastavit</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Vymazat</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>jen chyby</source>
        <translation>errors only</translation>
    </message>
    <message>
        <source>Kopírovat</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Uložit CSV…</source>
        <translation>Save CSV…</translation>
    </message>
    <message>
        <source>   (pozastaveno)</source>
        <translation>   (paused)</translation>
    </message>
    <message>
        <source>   (nezaznamenává se)</source>
        <translation>   (not recording)</translation>
    </message>
    <message>
        <source>Uložit záznam komunikace</source>
        <translation>Save traffic log</translation>
    </message>
    <message>
        <source>Soubory CSV (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>adresa</source>
        <translation>address</translation>
    </message>
    <message>
        <source>Jen transakce s modulem na této adrese (0 až 255); prázdné: všechny</source>
        <translation>Only transactions with the module at this address (0 to 255); empty: all</translation>
    </message>
    <message>
        <source>všechny příkazy</source>
        <translation>all commands</translation>
    </message>
    <message>
        <source>všechny výsledky</source>
        <translation>all outcomes</translation>
    </message>
    <message>
        <source>Na konec</source>
        <translation>To the end</translation>
    </message>
    <message>
        <source>Na nejnovější transakci a dále za novými (klávesa End)</source>
        <translation>To the newest transaction, and on with the new ones (End key)</translation>
    </message>
    <message>
        <source>Jen:</source>
        <translation>Only:</translation>
    </message>
    <message>
        <source>Jen adresa</source>
        <translation>Only address</translation>
    </message>
    <message>
        <source>Jen příkaz</source>
        <translation>Only command</translation>
    </message>
    <message>
        <source>Jen výsledek</source>
        <translation>Only outcome</translation>
    </message>
    <message>
        <source>Záznam nelze uložit do souboru %1.

Důvod: %2.</source>
        <translation>The log cannot be saved to file %1.

Reason: %2.</translation>
    </message>
    <message>
        <source>zaznam-komunikace.csv</source>
        <translation>traffic-log.csv</translation>
    </message>
</context>
<context>
    <name>dx::gateway</name>
    <message>
        <source>odpojen</source>
        <translation>disconnected</translation>
    </message>
    <message>
        <source>odpojen před odpovědí</source>
        <translation>disconnected before the answer</translation>
    </message>
    <message>
        <source>--listen: port „%1“ není 0 až 65535</source>
        <translation>--listen: port “%1” is not 0 to 65535</translation>
    </message>
    <message>
        <source>--listen: „%1“ není adresa IPv4</source>
        <translation>--listen: “%1” is not an IPv4 address</translation>
    </message>
    <message>
        <source>nelze připravit Modbus TCP na %1: %2</source>
        <translation>cannot prepare Modbus TCP on %1: %2</translation>
    </message>
    <message>
        <source>nelze naslouchat na %1: %2</source>
        <translation>cannot listen on %1: %2</translation>
    </message>
    <message>
        <source>klient %1 odmítnut: připojeno už %2 klientů (--max-clients)</source>
        <translation>client %1 refused: %2 clients already connected (--max-clients)</translation>
    </message>
    <message>
        <source>klient %1 připojen</source>
        <translation>client %1 connected</translation>
    </message>
    <message>
        <source>klient %1 %2</source>
        <translation>client %1 %2</translation>
    </message>
    <message>
        <source>výjimka 0x%1 (%2)</source>
        <translation>exception 0x%1 (%2)</translation>
    </message>
    <message>
        <source>odpojen: rámec není Modbus TCP</source>
        <translation>disconnected: the frame is not Modbus TCP</translation>
    </message>
    <message>
        <source>nelze přijmout dalšího klienta: %1; přijímání čeká %2 s</source>
        <translation>cannot accept another client: %1; accepting waits %2 s</translation>
    </message>
    <message>
        <source>odpojen: nahrazen novým klientem (nečinný %1 s)</source>
        <translation>disconnected: replaced by a new client (idle %1 s)</translation>
    </message>
    <message>
        <source>odpojen: požadavek nepřišel celý do %1 s</source>
        <translation>disconnected: the request did not come whole within %1 s</translation>
    </message>
    <message>
        <source>odpojen: nepřevzal odpověď do %1 s</source>
        <translation>disconnected: did not take its answer within %1 s</translation>
    </message>
    <message>
        <source>odpojen: nečinný %1 s (--idle-timeout)</source>
        <translation>disconnected: idle %1 s (--idle-timeout)</translation>
    </message>
    <message>
        <source>zápis přerušen: provedeno %1 z %2 referencí</source>
        <translation>write interrupted: %1 of %2 references carried out</translation>
    </message>
</context>
<context>
    <name>dx::ops</name>
    <message>
        <source>Adresa modulu</source>
        <translation>Module address</translation>
    </message>
    <message>
        <source>Komunikační rychlost</source>
        <translation>Communication speed</translation>
    </message>
    <message>
        <source>Komunikační protokol</source>
        <translation>Communication protocol</translation>
    </message>
    <message>
        <source>Parita</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>Negace DIN</source>
        <translation>DIN negation</translation>
    </message>
    <message>
        <source>Počáteční stav DOUT</source>
        <translation>DOUT power-on state</translation>
    </message>
    <message>
        <source>Negace DOUT</source>
        <translation>DOUT negation</translation>
    </message>
    <message>
        <source>Doba platnosti DOUT</source>
        <translation>DOUT validity period</translation>
    </message>
    <message>
        <source>neznámá hodnota </source>
        <translation>unknown value </translation>
    </message>
    <message>
        <source>vypnuta</source>
        <translation>off</translation>
    </message>
    <message>
        <source>%1: hodnota %2 %3</source>
        <translation>%1: value %2 %3</translation>
    </message>
    <message>
        <source>není adresa v rozsahu 0 až 255</source>
        <translation>is not an address in the range 0 to 255</translation>
    </message>
    <message>
        <source>není rychlost z tabulky (%1)</source>
        <translation>is not a speed of the table (%1)</translation>
    </message>
    <message>
        <source>není protokol (qlink2, modbus)</source>
        <translation>is not a protocol (qlink2, modbus)</translation>
    </message>
    <message>
        <source>není parita (even, odd, none)</source>
        <translation>is not a parity (even, odd, none)</translation>
    </message>
    <message>
        <source>nejsou čtyři znaky 0 nebo 1 (například 0101)</source>
        <translation>is not four characters 0 or 1 (for example 0101)</translation>
    </message>
    <message>
        <source>není doba 1 až 255 s, 0 ani off</source>
        <translation>is not a period of 1 to 255 s, 0 or off</translation>
    </message>
    <message>
        <source>nelze nastavit</source>
        <translation>cannot be set</translation>
    </message>
    <message>
        <source>%1 není KLÍČ=HODNOTA</source>
        <translation>%1 is not KEY=VALUE</translation>
    </message>
    <message>
        <source>neznámý klíč %1</source>
        <translation>unknown key %1</translation>
    </message>
</context>
<context>
    <name>dx::ops::AddressList</name>
    <message>
        <source>seznam adres je prázdný</source>
        <translation>the list of addresses is empty</translation>
    </message>
    <message>
        <source>prázdná položka v seznamu adres %1</source>
        <translation>an empty item in the list of addresses %1</translation>
    </message>
    <message>
        <source>%1 není adresa 0 až 255 ani rozsah 1-5</source>
        <translation>%1 is neither an address 0 to 255 nor a range 1-5</translation>
    </message>
    <message>
        <source>rozsah %1 jde od vyšší adresy k nižší</source>
        <translation>the range %1 goes from a higher address to a lower one</translation>
    </message>
</context>
<context>
    <name>dx::ops::LineBackup</name>
    <message>
        <source>složku %1 nelze vytvořit: %2</source>
        <translation>the folder %1 cannot be made: %2</translation>
    </message>
    <message>
        <source>uloženo %1 z %2 modulů, %3 selhalo</source>
        <translation>saved %1 of %2 modules, %3 failed</translation>
    </message>
    <message>
        <source>, zastaveno – %1 modulů nezkoušeno</source>
        <translation>, stopped – %1 modules not tried</translation>
    </message>
    <message>
        <source>adresa %1: </source>
        <translation>address %1: </translation>
    </message>
</context>
<context>
    <name>dx::ops::Scan</name>
    <message>
        <source>odpovědi se navzájem ruší nebo jsou poškozené – dva moduly na jedné adrese?</source>
        <translation>replies collide or are damaged – two modules at one address?</translation>
    </message>
    <message>
        <source>odpovědi chodí pozdě – zkuste delší čekání</source>
        <translation>replies come late – try a longer wait</translation>
    </message>
    <message>
        <source>odmítá identifikaci – jiné zařízení než modul DX-61x?</source>
        <translation>refuses identification – a device other than a DX-61x module?</translation>
    </message>
    <message>
        <source>odpovědi nemají tvar identifikace – jiné zařízení než modul DX-61x?</source>
        <translation>replies do not have the shape of an identification – a device other than a DX-61x module?</translation>
    </message>
    <message>
        <source>odpovídá jen občas – zkontrolujte vedení a jeho zakončení</source>
        <translation>answers only now and then – check the line and its termination</translation>
    </message>
    <message>
        <source>adresa %1: odpovídá, ale nelze ji identifikovat – %2</source>
        <translation>address %1: answers, but cannot be identified – %2</translation>
    </message>
    <message>
        <source>na lince je šum – bajty, které netvoří odpověď, přišly u adres %1 (nejde o moduly)</source>
        <translation>the line is noisy – bytes that form no answer came at addresses %1 (not modules)</translation>
    </message>
</context>
<context>
    <name>dx::trends::TrendPlot</name>
    <message>
        <source>Chyba %1: %2</source>
        <translation>Error %1: %2</translation>
    </message>
    <message>
        <source>CNT%1  %2  %3/s  %4</source>
        <translation>CNT%1  %2  %3/s  %4</translation>
    </message>
    <message>
        <source>běží</source>
        <translation>runs</translation>
    </message>
    <message>
        <source>stojí</source>
        <translation>stopped</translation>
    </message>
    <message>
        <source>Žádné vzorky</source>
        <translation>No samples</translation>
    </message>
    <message>
        <source>Chyby</source>
        <translation>Errors</translation>
    </message>
    <message>
        <source>Čítače</source>
        <translation>Counters</translation>
    </message>
    <message>
        <source>Pulzy/s</source>
        <translation>Pulses/s</translation>
    </message>
    <message>
        <source>CNT%1 běží</source>
        <translation>CNT%1 runs</translation>
    </message>
    <message>
        <source>Status b%1</source>
        <translation>Status b%1</translation>
    </message>
    <message>
        <source>Status %1</source>
        <translation>Status %1</translation>
    </message>
</context>
<context>
    <name>dx::trends::TrendsWindow</name>
    <message>
        <source>Průběh hodnot</source>
        <translation>Trends</translation>
    </message>
    <message>
        <source>1 min</source>
        <translation>1 min</translation>
    </message>
    <message>
        <source>5 min</source>
        <translation>5 min</translation>
    </message>
    <message>
        <source>15 min</source>
        <translation>15 min</translation>
    </message>
    <message>
        <source>1 h</source>
        <translation>1 h</translation>
    </message>
    <message>
        <source>6 h</source>
        <translation>6 h</translation>
    </message>
    <message>
        <source>24 h</source>
        <translation>24 h</translation>
    </message>
    <message>
        <source> ms</source>
        <translation> ms</translation>
    </message>
    <message>
        <source>&amp;Interval:</source>
        <translation>&amp;Interval:</translation>
    </message>
    <message>
        <source>&amp;Rozsah:</source>
        <translation>S&amp;pan:</translation>
    </message>
    <message>
        <source>Spustit</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>&amp;Sledovat</source>
        <translation>&amp;Follow</translation>
    </message>
    <message>
        <source>Otevřít záznam…</source>
        <translation>Open recording…</translation>
    </message>
    <message>
        <source>Uložit CSV…</source>
        <translation>Save CSV…</translation>
    </message>
    <message>
        <source>Uložit obrázek…</source>
        <translation>Save picture…</translation>
    </message>
    <message>
        <source>CNT%1 hodnota</source>
        <translation>CNT%1 value</translation>
    </message>
    <message>
        <source>CNT%1 pulzy/s</source>
        <translation>CNT%1 pulses/s</translation>
    </message>
    <message>
        <source>CNT%1 běží</source>
        <translation>CNT%1 runs</translation>
    </message>
    <message>
        <source>Status b%1</source>
        <translation>Status b%1</translation>
    </message>
    <message>
        <source>Status %1</source>
        <translation>Status %1</translation>
    </message>
    <message>
        <source>Zastavit</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Chyba %1: %2</source>
        <translation>Error %1: %2</translation>
    </message>
    <message>
        <source>Záznam %1</source>
        <translation>Recording %1</translation>
    </message>
    <message>
        <source>vzorků: %1</source>
        <translation>samples: %1</translation>
    </message>
    <message>
        <source>nejstarších %1 vzorků zahozeno (drží se nejvýše %2)</source>
        <translation>the oldest %1 samples dropped (at most %2 are held)</translation>
    </message>
    <message>
        <source>Záznam nelze uložit do souboru %1.

Důvod: %2.</source>
        <translation>The recording cannot be saved to the file %1.

Reason: %2.</translation>
    </message>
    <message>
        <source>Obrázek nelze uložit do souboru %1.</source>
        <translation>The picture cannot be saved to the file %1.</translation>
    </message>
    <message>
        <source>Soubor %1 nelze otevřít.</source>
        <translation>The file %1 cannot be opened.</translation>
    </message>
    <message>
        <source>Soubor %1 není záznam dx61x record: řádek %2: %3.</source>
        <translation>The file %1 is not a dx61x record recording: line %2: %3.</translation>
    </message>
    <message>
        <source>Otevřít záznam</source>
        <translation>Open recording</translation>
    </message>
    <message>
        <source>Soubory CSV (*.csv);;Všechny soubory (*)</source>
        <translation>CSV files (*.csv);;All files (*)</translation>
    </message>
    <message>
        <source>Uložit průběh hodnot</source>
        <translation>Save trends</translation>
    </message>
    <message>
        <source>Soubory CSV (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>prubeh-hodnot.csv</source>
        <translation>trends.csv</translation>
    </message>
    <message>
        <source>Uložit obrázek</source>
        <translation>Save picture</translation>
    </message>
    <message>
        <source>Obrázky PNG (*.png)</source>
        <translation>PNG pictures (*.png)</translation>
    </message>
    <message>
        <source>prubeh-hodnot.png</source>
        <translation>trends.png</translation>
    </message>
</context>
<context>
    <name>dxports</name>
    <message>
        <source>skupina %1 platí až po novém přihlášení</source>
        <translation>group %1 takes effect only after logging in again</translation>
    </message>
    <message>
        <source>přidejte se do skupiny %1 a znovu se přihlaste</source>
        <translation>join group %1 and log in again</translation>
    </message>
    <message>
        <source>správce musí přidat pravidlo udev (viz README)</source>
        <translation>an administrator must add a udev rule (see README)</translation>
    </message>
    <message>
        <source>volný</source>
        <translation>free</translation>
    </message>
    <message>
        <source>používá tento program</source>
        <translation>used by this program</translation>
    </message>
    <message>
        <source>používá jiný program</source>
        <translation>used by another program</translation>
    </message>
    <message>
        <source>používá jiný program: %1</source>
        <translation>used by another program: %1</translation>
    </message>
    <message>
        <source>nemáte přístup (zařízení patří skupině %1): %2</source>
        <translation>no access (the device belongs to group %1): %2</translation>
    </message>
    <message>
        <source>není sériový port</source>
        <translation>not a serial port</translation>
    </message>
    <message>
        <source>odkaz vede na chybějící zařízení</source>
        <translation>the link leads to a missing device</translation>
    </message>
    <message>
        <source>zařízení %1 už není připojeno; připojte je a obnovte seznam</source>
        <translation>device %1 is no longer connected; connect it and refresh the list</translation>
    </message>
    <message>
        <source>zařízení %1 není sériový port; zvolte jiné</source>
        <translation>device %1 is not a serial port; choose another</translation>
    </message>
    <message>
        <source>není známa složka portů (chybí proměnná HOME)</source>
        <translation>the ports folder is not known (the HOME variable is missing)</translation>
    </message>
    <message>
        <source>odkaz %1 ve složce portů nelze vytvořit: %2</source>
        <translation>link %1 cannot be made in the ports folder: %2</translation>
    </message>
    <message>
        <source>žádné číslo portu COM1 až COM255 není volné</source>
        <translation>no port number COM1 to COM255 is free</translation>
    </message>
</context>
</TS>
